# Read by cpack before each package. Times in the archives are the last
# commit's, so that one commit packs to the same bytes on any day.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND git -C ${CPACK_TOVRILA_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  endif()
endif()

if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # Without them cpack would make a .deb that names no dependency at all.
  find_program(TOVRILA_SHLIBDEPS dpkg-shlibdeps)
  find_program(TOVRILA_FILE file)
  if(NOT TOVRILA_SHLIBDEPS OR NOT TOVRILA_FILE)
    message(FATAL_ERROR "The .deb needs dpkg-shlibdeps and file: "
                        "apt-get install dpkg-dev file")
  endif()
endif()
set(CPACK_PRE_BUILD_SCRIPTS ${CPACK_TOVRILA_SOURCE_DIR}/cmake/staged_files.cmake)

# The .tar.gz unpacks into one folder, and holds that folder's own entry, so
# that its mode and time are the package's rather than the umask's and the
# day's: the staged files are moved into it before packing.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_TOVRILA_TOP_FOLDER ${CPACK_PACKAGE_FILE_NAME})
endif()
