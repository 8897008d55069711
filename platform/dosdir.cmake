# DOS directory, program search and environment services on POSIX.
add_library(dosdir STATIC ${CMAKE_CURRENT_LIST_DIR}/dosdir.cpp)
target_link_libraries(dosdir PUBLIC boundedtext runtimeerror names)
