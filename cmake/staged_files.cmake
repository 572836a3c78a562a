# Run by cpack on the staged files of each package, before it packs them.
set(root ${CPACK_TEMPORARY_DIRECTORY})

# What Debian asks of every package beyond the installed files: the licence
# once, as a machine-readable copyright file; a changelog; man page and
# changelog compressed with gzip -9n (no name, no time); and what lintian
# would wrongly report.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(doc ${root}/usr/share/doc/${CPACK_PACKAGE_NAME})
  find_program(GZIP gzip REQUIRED)

  # LICENSE is "MIT License", a blank line, the copyright line, a blank
  # line and the text, which Debian calls the Expat licence.
  file(READ ${CPACK_RESOURCE_FILE_LICENSE} license)
  set(mit "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  if(NOT license MATCHES "${mit}")
    message(FATAL_ERROR "LICENSE is not the MIT text this script knows")
  endif()
  set(holders "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "\n\n" "\n.\n" text "${CMAKE_MATCH_2}")
  string(REPLACE "\n" "\n " text " ${text}")
  set(format https://www.debian.org/doc/packaging-manuals/copyright-format)
  file(WRITE ${doc}/copyright
    "Format: ${format}/1.0/\n"
    "Upstream-Name: Tovrila\n"
    "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n"
    "\n"
    "Files: *\n"
    "Copyright: ${holders}\n"
    "License: Expat\n"
    "${text}\n")
  file(REMOVE ${doc}/LICENSE)

  configure_file(${CPACK_TOVRILA_CHANGELOG} ${doc}/changelog @ONLY)
  configure_file(${CPACK_TOVRILA_LINTIAN_OVERRIDES}
    ${root}/usr/share/lintian/overrides/${CPACK_PACKAGE_NAME} COPYONLY)
  foreach(file ${doc}/changelog ${root}/usr/share/man/man1/tovrila.1)
    execute_process(COMMAND ${GZIP} -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()

if(CPACK_TOVRILA_TOP_FOLDER)
  file(GLOB staged LIST_DIRECTORIES true ${root}/*)
  file(MAKE_DIRECTORY ${root}/${CPACK_TOVRILA_TOP_FOLDER})
  foreach(entry IN LISTS staged)
    get_filename_component(name ${entry} NAME)
    file(RENAME ${entry} ${root}/${CPACK_TOVRILA_TOP_FOLDER}/${name})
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
