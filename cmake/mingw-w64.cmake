# Cross-compiling for 64-bit Windows with the mingw-w64 toolchain of a Linux
# host (its posix-thread flavour, which std::thread and GoogleTest build on).
# The tests then run under Wine; see tests/wine/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOVRILA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOVRILA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVRILA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVRILA_MINGW_TRIPLET}-windres)

# Libraries and headers come from the target's tree only; programs that run
# during the build are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${TOVRILA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
