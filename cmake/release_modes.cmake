# Run by cpack after packing, last: the packages are read by everyone who
# downloads them, whatever the umask they were made under. cpack then copies
# each out of its own folder, keeping its mode, but leaves a package of the
# same bytes from an earlier run as it was: that one is set too.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${package} NAME)
  foreach(file ${package} ${CPACK_PACKAGE_DIRECTORY}/${name})
    if(EXISTS ${file})
      file(CHMOD ${file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
           WORLD_READ)
    endif()
  endforeach()
endforeach()
