# Run by cpack on the staged files of each package, before it packs them.
set(root ${CPACK_TEMPORARY_DIRECTORY})

# What Debian asks of every package beyond the installed files: man page and
# changelog compressed with gzip -9n (no name, no time), the licence as the
# copyright file.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(doc ${root}/usr/share/doc/${CPACK_PACKAGE_NAME})
  find_program(GZIP gzip REQUIRED)
  configure_file(${CPACK_RESOURCE_FILE_LICENSE} ${doc}/copyright COPYONLY)
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE ${doc}/changelog
    "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; "
    "urgency=medium\n"
    "\n"
    "  * Release ${CPACK_PACKAGE_VERSION}.\n"
    "\n"
    " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
  foreach(file ${doc}/changelog ${root}/usr/share/man/man1/tovrila.1)
    execute_process(COMMAND ${GZIP} -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()

# Modes as a user expects them, whatever the umask of the build: folders
# create their parents under it.
file(GLOB_RECURSE entries LIST_DIRECTORIES true ${root}/*)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${entry} OR entry MATCHES "/bin/[^/]+$|\\.exe$")
    file(CHMOD ${entry} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD ${entry} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
         WORLD_READ)
  endif()
endforeach()
