# Every quoted include of a layer's sources names a header of that layer or
# of one below it from the project's root, "<layer>/<file>.h". A relative
# name ("../front/switches.h") is looked for beside the including file
# before any include directory, so the layers' own include directories
# cannot refuse it: this refuses it, and every name with "." or ".." in it.
#
# cmake -DROOT=<tree> -DLAYER=<folder> -DREACHES=<folder,...> -P this
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT OR NOT LAYER OR NOT REACHES)
  message(FATAL_ERROR "ROOT, LAYER and REACHES are needed")
endif()
string(REPLACE "," ";" REACHES "${REACHES}")
file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/${LAYER}/*.h ${ROOT}/${LAYER}/*.cpp)
if(NOT sources)
  message(FATAL_ERROR "no sources in ${ROOT}/${LAYER}")
endif()
set(wrong "")
foreach(source ${sources})
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1"
      name "${line}")
    string(REPLACE "/" ";" parts "${name}")
    list(GET parts 0 top)
    set(fine FALSE)
    if(top IN_LIST REACHES AND NOT "." IN_LIST parts
       AND NOT ".." IN_LIST parts)
      set(fine TRUE)
    endif()
    if(NOT fine)
      string(APPEND wrong "  ${source}: \"${name}\"\n")
    endif()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR
    "includes outside ${LAYER}'s reach (${REACHES}):\n${wrong}")
endif()
