# Unchecked I/O errors: the runtime error report and the halt.
add_library(runtimeerror STATIC ${CMAKE_CURRENT_LIST_DIR}/runtimeerror.cpp)
target_link_libraries(runtimeerror PUBLIC pc)
