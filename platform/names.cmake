# File and name services shared by both programs: no dependency beyond libc.
add_library(names STATIC ${CMAKE_CURRENT_LIST_DIR}/names.cpp)
