# The printer LPT1 on a POSIX file or device.
add_library(printer STATIC ${CMAKE_CURRENT_LIST_DIR}/printer.cpp)
target_link_libraries(printer PUBLIC boundedtext runtimeerror names)
