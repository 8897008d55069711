# Tests of the licence-dump importer.
add_executable(uls_test ${CMAKE_CURRENT_LIST_DIR}/uls_test.cpp)
target_link_libraries(uls_test PRIVATE uls GTest::gtest_main)
gtest_discover_tests(uls_test DISCOVERY_TIMEOUT 60)
