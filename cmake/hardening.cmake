# What a distribution's build flags would add, so that every build of the
# program has it, not only a packager's: stack protector, fortified libc
# calls, and on Linux a position-independent program whose relocations are
# all resolved at start and then made read-only; on Windows the PE flags for
# ASLR with a 64-bit address space, DEP and, where the toolchain has it,
# control-flow guard. tests/packaging checks them in the built programs.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fstack-protector-strong>)
# mingw-w64's driver links its guard and check functions only when told.
add_link_options(-fstack-protector-strong)

# The fortified calls need an optimiser to see the sizes, and they hide
# accesses from the sanitizers' own checks. Level 3 also checks a copy into
# a buffer at an offset known only when it runs, such as the console's.
set(TOVRILA_FORTIFY "")
if(NOT TOVRILA_FUZZ AND
   NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize|_FORTIFY_SOURCE")
  set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
  set(TOVRILA_FORTIFY
      "$<$<AND:$<COMPILE_LANGUAGE:CXX>,${optimised}>:-D_FORTIFY_SOURCE=3>")
  add_compile_options("${TOVRILA_FORTIFY}")
endif()

# For the targets made after it. The tests' fixtures call the system without
# looking at every result, which the fortified headers warn of; what ships
# is the program, made before.
function(tovrila_stop_fortifying)
  get_property(options DIRECTORY PROPERTY COMPILE_OPTIONS)
  list(REMOVE_ITEM options "${TOVRILA_FORTIFY}")
  set_property(DIRECTORY PROPERTY COMPILE_OPTIONS "${options}")
endfunction()

if(WIN32)
  add_link_options(LINKER:--dynamicbase,--high-entropy-va,--nxcompat)
  check_cxx_compiler_flag(-mguard=cf TOVRILA_HAVE_GUARD_CF)
  if(TOVRILA_HAVE_GUARD_CF)
    check_linker_flag(CXX -mguard=cf TOVRILA_LINK_GUARD_CF)
  endif()
  if(TOVRILA_HAVE_GUARD_CF AND TOVRILA_LINK_GUARD_CF)
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-mguard=cf>)
    add_link_options(-mguard=cf)
    set(TOVRILA_GUARD_CF ON)
  else()
    set(TOVRILA_GUARD_CF OFF)
  endif()
else()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  add_link_options(LINKER:-z,relro,-z,now)
endif()
