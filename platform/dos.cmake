# All DOS services of the label program in one library.
add_library(dos INTERFACE)
target_link_libraries(dos INTERFACE boundedtext runtimeerror dosfile dosdir printer lookupchild)
