# The emulated PC: memory, video BIOS, CRT status port and the device boundary.
add_library(pc STATIC ${CMAKE_CURRENT_LIST_DIR}/pc.cpp)
