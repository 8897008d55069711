# Test backends of the PC devices: scripted keyboard, recording speaker,
# virtual clock, counting display.
add_library(testdevices STATIC ${CMAKE_CURRENT_LIST_DIR}/testdevices.cpp)
target_link_libraries(testdevices PUBLIC pc)
