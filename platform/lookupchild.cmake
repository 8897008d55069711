# Running the lookup program directly, its output in the capture file.
add_library(lookupchild STATIC ${CMAKE_CURRENT_LIST_DIR}/lookupchild.cpp)
target_link_libraries(lookupchild PUBLIC boundedtext names pc)
