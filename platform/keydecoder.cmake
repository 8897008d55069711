# Terminal input to PC key codes: pure, no I/O.
add_library(keydecoder STATIC ${CMAKE_CURRENT_LIST_DIR}/keydecoder.cpp)
target_link_libraries(keydecoder PUBLIC cp437)
