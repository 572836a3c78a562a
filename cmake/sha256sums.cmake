# Run by cpack after packing: SHA256SUMS beside the packages, in the form
# that `sha256sum -c` and PowerShell's Get-FileHash users compare with.
set(sums "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SHA256 ${package} hash)
  get_filename_component(name ${package} NAME)
  string(APPEND sums "${hash}  ${name}\n")
endforeach()
# The packages are made in a folder of their own and copied out of it after.
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${sums}")
file(CHMOD ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
