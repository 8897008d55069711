# Importer of the public amateur licence dump.
add_library(uls STATIC ${CMAKE_CURRENT_LIST_DIR}/uls.cpp)
target_link_libraries(uls PUBLIC names)
