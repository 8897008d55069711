# install_gzipped(TARGET DESTINATION dir FILES file...): each file compressed
# at build time as NAME.gz and installed so, as Debian keeps man pages and
# changelogs. gzip -9n stores no name and no time stamp: every build gives
# the same bytes.
#
# Run as a script (cmake -DIN=file -DOUT=file.gz -P this file), it compresses
# one file; the result appears whole or not at all.
if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND gzip -9n -c ${IN} OUTPUT_FILE ${OUT}.part RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE ${OUT}.part)
    message(FATAL_ERROR "gzip ${IN}: ${status}")
  endif()
  file(RENAME ${OUT}.part ${OUT})
  return()
endif()

function(install_gzipped target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESTINATION" "FILES")
  set(compressed)
  foreach(file IN LISTS arg_FILES)
    get_filename_component(name ${file} NAME)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
      DEPENDS ${file} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
      COMMENT "Compressing ${name}" VERBATIM)
    list(APPEND compressed ${out})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${arg_DESTINATION})
endfunction()
