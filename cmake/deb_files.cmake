# Run by cpack on the staged files of the .deb: what Debian asks of every
# package beyond the installed files. Man page and changelog compressed
# with gzip -9n (no name, no time), the licence as the copyright file.
set(root ${CPACK_TEMPORARY_DIRECTORY})
set(doc ${root}/usr/share/doc/${CPACK_PACKAGE_NAME})
find_program(GZIP gzip REQUIRED)

configure_file(${CPACK_RESOURCE_FILE_LICENSE} ${doc}/copyright COPYONLY)
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${doc}/changelog
  "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n"
  "\n"
  "  * Release ${CPACK_PACKAGE_VERSION}.\n"
  "\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
foreach(file ${doc}/changelog ${root}/usr/share/man/man1/tovrila.1)
  execute_process(COMMAND ${GZIP} -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
