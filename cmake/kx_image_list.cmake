# The image lists ./kx and the tests read from a build tree:
#   images.txt    every firmware image of the tree, test firmware included
#                 (the tests check them all), "name<TAB>board<TAB>kernel
#                 configuration<TAB>kernel" a line; the kernel is "standard",
#                 "none" or the setting a test build changes;
#   examples.txt  the images for people, "name<TAB>board<TAB>description"
#                 a line: those with a description. Test firmware has none,
#                 so it never shows in ./kx build, sim, debug or bench.

# kx_list_image(<name> <board> <description or ""> [<kernel config> <kernel>])
function(kx_list_image name board description)
  set_property(GLOBAL APPEND PROPERTY KX_IMAGES ${name})
  set_property(GLOBAL PROPERTY KX_IMAGE_BOARD_${name} ${board})
  set_property(GLOBAL PROPERTY KX_IMAGE_KERNEL_${name} "${ARGV3}\t${ARGV4}")
  if(NOT description STREQUAL "")
    string(FIND "${description}" "\t" tab)
    if(NOT tab EQUAL -1)
      message(FATAL_ERROR "image ${name}: the description may not hold a tab")
    endif()
    set_property(GLOBAL APPEND PROPERTY KX_EXAMPLES ${name})
    set_property(GLOBAL PROPERTY KX_IMAGE_DESCRIPTION_${name} "${description}")
  endif()
endfunction()

# kx_write_image_lists(): both lists, once every image is added.
function(kx_write_image_lists)
  get_property(images GLOBAL PROPERTY KX_IMAGES)
  get_property(examples GLOBAL PROPERTY KX_EXAMPLES)
  set(all "")
  foreach(name IN LISTS images)
    get_property(board GLOBAL PROPERTY KX_IMAGE_BOARD_${name})
    get_property(kernel GLOBAL PROPERTY KX_IMAGE_KERNEL_${name})
    string(APPEND all "${name}\t${board}\t${kernel}\n")
  endforeach()
  set(people "")
  foreach(name IN LISTS examples)
    get_property(board GLOBAL PROPERTY KX_IMAGE_BOARD_${name})
    get_property(description GLOBAL PROPERTY KX_IMAGE_DESCRIPTION_${name})
    string(APPEND people "${name}\t${board}\t${description}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/images.txt "${all}")
  file(WRITE ${CMAKE_BINARY_DIR}/examples.txt "${people}")
endfunction()
