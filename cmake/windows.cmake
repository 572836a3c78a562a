# The Windows build: Tovrila.exe, a console program that needs no DLL beyond
# the system's, its texts in UTF-8 like its sources, with an icon, a
# manifest and version information. cmake/packaging.cmake makes the ZIP.

set_target_properties(tovrila PROPERTIES OUTPUT_NAME Tovrila)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # The sources are UTF-8 whatever the build machine's locale, and so are
  # the program's strings.
  foreach(target tovrila_front tovrila_removal tovrila_console tovrila_platform
                 tovrila)
    target_compile_options(${target} PRIVATE -finput-charset=UTF-8)
  endforeach()

  # libgcc, libstdc++ and winpthreads linked in, not beside the exe. Set for
  # the directory too, so that the test programs run under Wine without the
  # toolchain's DLLs.
  set(tovrila_static_link -static -static-libgcc -static-libstdc++)
  target_link_options(tovrila PRIVATE ${tovrila_static_link} -mconsole
    $<$<CONFIG:Release,MinSizeRel>:-s>)
  add_link_options(${tovrila_static_link})
endif()

if(CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
  set(TOVRILA_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH
      "Private Wine prefix in which the tests run the Windows programs")
  set(TOVRILA_WINE_RUN "${PROJECT_SOURCE_DIR}/tests/wine/wine-run.sh"
      --prefix "${TOVRILA_WINEPREFIX}")
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TOVRILA_WINE_RUN})
  endif()
endif()

# Resources. The icon is drawn at build time; see packaging/icon.py.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TOVRILA_ICON ${CMAKE_CURRENT_BINARY_DIR}/tovrila.ico)
set(TOVRILA_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/tovrila.manifest)
add_custom_command(OUTPUT ${TOVRILA_ICON}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/packaging/icon.py
          ${TOVRILA_ICON}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/icon.py
  COMMENT "Drawing the icon")
# The four numbers of a version resource, those that project() leaves out 0.
set(version_parts)
foreach(part MAJOR MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part})
    list(APPEND version_parts ${PROJECT_VERSION_${part}})
  else()
    list(APPEND version_parts 0)
  endif()
endforeach()
list(JOIN version_parts "," TOVRILA_VERSION_COMMAS)
configure_file(packaging/tovrila.rc.in tovrila.rc @ONLY)
set(rc ${CMAKE_CURRENT_BINARY_DIR}/tovrila.rc)
set_source_files_properties(${rc} PROPERTIES
  OBJECT_DEPENDS "${TOVRILA_ICON};${TOVRILA_MANIFEST}")
target_sources(tovrila PRIVATE ${rc})

# Two builds of one commit give the same bytes: no link time in the header.
target_link_options(tovrila PRIVATE -Wl,--no-insert-timestamp)
