# The tests of a folder under tests/ are named by it, so that
# `ctest -R '^dos\.'` runs tests/dos and nothing else.
#
# folder_test(name [SOURCES file...] [LINK library...] [DEFINITIONS def...]
#             [DEPENDS target...] [TIMEOUT seconds])
#   The GoogleTest program <folder>_<name>_test (or <name>_test when the
#   name is the folder's) from <name>_test.cpp or SOURCES, linked with LINK
#   and GoogleTest's main. DEFINITIONS are its compile definitions (the
#   programs it runs, as $<TARGET_FILE:...>), DEPENDS the targets built
#   before it, TIMEOUT the limit of each case instead of the preset's. Its
#   cases are discovered as <folder>.<suite>.<case>. A parametrized case
#   is named by its suite's name generator only: the value printed after
#   it would put the parameter's bytes, addresses included, in the name.
#
# folder_script_test(name COMMAND command...)
#   A test that runs a command, named <folder>.<name>.

function(folder_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "SOURCES;LINK;DEFINITIONS;DEPENDS")
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(name STREQUAL folder)
    set(target ${name}_test)
  else()
    set(target ${folder}_${name}_test)
  endif()
  if(NOT arg_SOURCES)
    set(arg_SOURCES ${name}_test.cpp)
  endif()
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LINK} GTest::gtest_main)
  if(arg_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${arg_DEFINITIONS})
  endif()
  if(arg_DEPENDS)
    add_dependencies(${target} ${arg_DEPENDS})
  endif()
  set(properties)
  if(arg_TIMEOUT)
    set(properties PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
  gtest_discover_tests(${target} TEST_PREFIX ${folder}. NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 ${properties})
endfunction()

function(folder_script_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "COMMAND")
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  add_test(NAME ${folder}.${name} COMMAND ${arg_COMMAND})
endfunction()
