# What a user receives. Windows: a ZIP with one folder Tovrila-<version>/
# (Tovrila.exe, LIESMICH.txt, LICENSE) and SHA256SUMS beside it. POSIX:
# `cmake --install` and a .tar.gz and a .deb of the same files: bin/tovrila,
# the man page, the bash completion, and README and LICENSE in
# share/doc/tovrila/ (the .deb has Debian's copyright file instead).

# What is installed and packed is the program alone; without this, cpack
# and "make install" would first build every test as well.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_PACKAGE_VENDOR "The Tovrila authors")
set(CPACK_PACKAGE_CONTACT "The Tovrila authors <${TOVRILA_CONTACT}>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Sets SOURCE_DATE_EPOCH from the commit and tidies the staged files.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_project.cmake)
set(CPACK_TOVRILA_SOURCE_DIR ${PROJECT_SOURCE_DIR})

if(WIN32)
  set(folder Tovrila-${PROJECT_VERSION})
  install(TARGETS tovrila RUNTIME DESTINATION ${folder})
  # Notepad before Windows 10 1809 shows a text with LF alone as one line.
  configure_file(LICENSE packaging/LICENSE @ONLY NEWLINE_STYLE CRLF)
  install(FILES packaging/LIESMICH.txt DESTINATION ${folder})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/LICENSE
          DESTINATION ${folder})
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME Tovrila)
  set(CPACK_PACKAGE_FILE_NAME "Tovrila-${PROJECT_VERSION}-win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/sha256sums.cmake
      ${PROJECT_SOURCE_DIR}/cmake/release_modes.cmake)
else()
  include(GNUInstallDirs)
  install(TARGETS tovrila RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The man page names the contact address of this build.
  configure_file(packaging/tovrila.1 packaging/tovrila.1 @ONLY)
  set(TOVRILA_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/packaging/tovrila.1)
  install(FILES ${TOVRILA_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Where bash-completion loads it on the first TAB after "tovrila".
  install(FILES packaging/tovrila.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME tovrila)
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # strip keeps the compilers' version notes of every object linked in;
  # nobody needs them in the program.
  if(CMAKE_OBJCOPY)
    add_custom_command(TARGET tovrila POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:tovrila>
      VERBATIM)
  endif()

  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_PACKAGE_NAME tovrila)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "remove the read-only bit from a file or a folder tree")
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tovrila gives the owner write permission back to one file, or to every\n"
    "entry of a folder and its subfolders and to the folder the target lies\n"
    "in, and changes nothing else. Symbolic links in the tree are neither\n"
    "followed nor changed. Hidden, system and dot folders are passed over\n"
    "unless -H is given. Its texts are German.")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_TOVRILA_CHANGELOG
      ${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in)
  set(CPACK_TOVRILA_LINTIAN_OVERRIDES
      ${PROJECT_SOURCE_DIR}/packaging/tovrila.lintian-overrides)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_members.cmake
      ${PROJECT_SOURCE_DIR}/cmake/release_modes.cmake)
  set(CPACK_TOVRILA_AR ${CMAKE_AR})
endif()
include(CPack)
