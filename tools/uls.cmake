# mkcalldb's input from the public amateur licence dump (--uls FOLDER).
add_library(uls STATIC ${CMAKE_CURRENT_LIST_DIR}/uls.cpp)
target_link_libraries(uls PUBLIC calldbtools names)
target_link_libraries(mkcalldb PRIVATE uls)

# A synthetic dump of the real size, for timing the import.
add_executable(ulsgen ${CMAKE_CURRENT_LIST_DIR}/ulsgen.cpp)
target_link_libraries(ulsgen PRIVATE calldbtools)
