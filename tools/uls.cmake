# mkcalldb's input from the public amateur licence dump (--uls FOLDER).
add_library(uls STATIC ${CMAKE_CURRENT_LIST_DIR}/uls.cpp)
target_link_libraries(uls PUBLIC calldbtools names)
target_link_libraries(mkcalldb PRIVATE uls)
