# The Windows build: Tovrila.exe, a console program that needs no DLL beyond
# the system's, its texts in UTF-8 like its sources, and a ZIP to hand out.

set_target_properties(tovrila PROPERTIES OUTPUT_NAME Tovrila)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # The sources are UTF-8 whatever the build machine's locale, and so are
  # the program's strings.
  foreach(target tovrila_core tovrila_platform tovrila)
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

install(TARGETS tovrila RUNTIME DESTINATION .)
install(FILES packaging/LIESMICH.txt DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Tovrila)
set(CPACK_PACKAGE_VENDOR Tovrila)
set(CPACK_PACKAGE_FILE_NAME "Tovrila-${PROJECT_VERSION}-win64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
