# Tests of mkcalldb --uls: the importer in-process, and the real mkcalldb and
# qlook on a hand-made dump.
add_executable(uls_test ${CMAKE_CURRENT_LIST_DIR}/uls_test.cpp)
target_link_libraries(uls_test PRIVATE uls testsupport GTest::gtest_main)
gtest_discover_tests(uls_test DISCOVERY_TIMEOUT 60)

add_executable(uls_e2e_test ${CMAKE_CURRENT_LIST_DIR}/uls_e2e_test.cpp)
target_link_libraries(uls_e2e_test PRIVATE qlookdisc GTest::gtest_main)
target_compile_definitions(uls_e2e_test PRIVATE
  MKCALLDB_PATH="$<TARGET_FILE:mkcalldb>" QLOOK_PATH="$<TARGET_FILE:qlook>"
  ULS_DATA="${CMAKE_CURRENT_LIST_DIR}/uls_data")
add_dependencies(uls_e2e_test mkcalldb qlook)
gtest_discover_tests(uls_e2e_test DISCOVERY_TIMEOUT 60)

add_executable(uls_large_test ${CMAKE_CURRENT_LIST_DIR}/uls_large_test.cpp)
target_link_libraries(uls_large_test PRIVATE qlookdisc calldbtools GTest::gtest_main)
target_compile_definitions(uls_large_test PRIVATE
  MKCALLDB_PATH="$<TARGET_FILE:mkcalldb>" QLOOK_PATH="$<TARGET_FILE:qlook>")
add_dependencies(uls_large_test mkcalldb qlook)
gtest_discover_tests(uls_large_test DISCOVERY_TIMEOUT 60)

add_executable(uls_labrix_test ${CMAKE_CURRENT_LIST_DIR}/uls_labrix_test.cpp)
target_link_libraries(uls_labrix_test PRIVATE qlookdisc GTest::gtest_main)
target_compile_definitions(uls_labrix_test PRIVATE
  MKCALLDB_PATH="$<TARGET_FILE:mkcalldb>" QLOOK_PATH="$<TARGET_FILE:qlook>"
  LABRIX_PATH="$<TARGET_FILE:labrix>" ULS_DATA="${CMAKE_CURRENT_LIST_DIR}/uls_data")
add_dependencies(uls_labrix_test mkcalldb qlook labrix)
gtest_discover_tests(uls_labrix_test DISCOVERY_TIMEOUT 60)
