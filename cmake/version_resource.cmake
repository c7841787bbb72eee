# quor_version_resource(TARGET NAME DESCRIPTION FILENAME FILETYPE): gives a
# Windows target the version information Explorer shows (product, company,
# version), as a resource object compiled by windres on its own (the C++
# warning flags are not its). FILETYPE is 1 for a program, 2 for a DLL.
function(quor_version_resource target name description filename filetype)
  set(QUOR_RC_NAME ${name})
  set(QUOR_RC_DESCRIPTION ${description})
  set(QUOR_RC_FILENAME ${filename})
  set(QUOR_RC_FILETYPE ${filetype})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}.res.obj)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_RC_COMPILER} -O coff -c 65001 -i ${rc} -o ${object}
    DEPENDS ${rc} ${PROJECT_SOURCE_DIR}/cmake/version.rc.in VERBATIM)
  target_sources(${target} PRIVATE ${object})
  set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
endfunction()
