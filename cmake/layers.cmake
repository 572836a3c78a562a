# The program is four layers, each a library that links only the layers
# below it: platform, then console, then removal, then front. Headers are
# included as "<layer>/<file>.h"; a library gets a folder of its own in the
# build tree holding a link to its layer alone, so that a source reaches the
# headers of the libraries it links and no others, and an include against
# the grain fails to compile rather than to link.

# Adds the folder that shows <path> (a layer's folder, or one header of it)
# to target's include directories with scope.
function(tovrila_layer_headers target scope path)
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${path} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()
