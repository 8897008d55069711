# The speaker on ALSA. Debian ships libasound only as a shared library, so it
# stays dynamic even in a static build.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ALSA REQUIRED alsa)
add_library(alsaspeaker STATIC ${CMAKE_CURRENT_LIST_DIR}/alsaspeaker.cpp)
target_include_directories(alsaspeaker PRIVATE ${ALSA_INCLUDE_DIRS})
target_link_libraries(alsaspeaker PUBLIC ${ALSA_LIBRARIES} Threads::Threads)
