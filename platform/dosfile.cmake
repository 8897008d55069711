# DOS text files, file sizes and erasing on POSIX.
add_library(dosfile STATIC ${CMAKE_CURRENT_LIST_DIR}/dosfile.cpp)
target_link_libraries(dosfile PUBLIC boundedtext runtimeerror names)
