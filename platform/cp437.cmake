# Code page 437 against Unicode: no dependency beyond libc.
add_library(cp437 STATIC ${CMAKE_CURRENT_LIST_DIR}/cp437.cpp)
