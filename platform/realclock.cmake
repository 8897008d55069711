# The host's monotonic and real-time clocks as the PC clock.
add_library(realclock STATIC ${CMAKE_CURRENT_LIST_DIR}/realclock.cpp)
