# Run by cpack after packing. The .deb's outer archive keeps the modes the
# umask gave its members as cpack wrote them; packed again by ar in its
# deterministic mode (mode 644, owner 0, time 0), it has the same bytes
# under any umask.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(work ${package} DIRECTORY)
  set(work ${work}/deb-members)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  # In their order: dpkg wants debian-binary first.
  execute_process(COMMAND ${CPACK_TOVRILA_AR} t ${package}
    OUTPUT_VARIABLE members OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" members "${members}")
  execute_process(COMMAND ${CPACK_TOVRILA_AR} x ${package}
    WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${package})
  execute_process(COMMAND ${CPACK_TOVRILA_AR} qcD ${package} ${members}
    WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${work})
endforeach()
