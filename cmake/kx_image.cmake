# kx_add_image(NAME <image> BOARD kx5810-eval|kx4420-eval KERNEL_CONFIG <config>
#              SOURCES <files...> [LIBS <libraries...>] [NO_KERNEL | KERNEL <library>]
#              [DESCRIPTION <one line>])
#
# On the target tree: <image>.elf, .bin and .map at the top of the build tree,
# linked with the board's script. On the host tree: an executable images/<image>
# that runs the same sources on the virtual board (./kx sim <image>).
# KERNEL_CONFIG names a header of kernel/config; KERNEL a kernel library built
# from it with a setting changed (a test build). DESCRIPTION makes the image
# one for people: ./kx lists it with that line; test firmware has none.
include(${CMAKE_CURRENT_LIST_DIR}/kx_image_list.cmake)

function(kx_add_image)
  cmake_parse_arguments(IMG "NO_KERNEL" "NAME;BOARD;KERNEL_CONFIG;KERNEL;DESCRIPTION" "SOURCES;LIBS" ${ARGN})
  if(IMG_BOARD STREQUAL "kx5810-eval")
    set(part kx5810)
  elseif(IMG_BOARD STREQUAL "kx4420-eval")
    set(part kx4420)
  else()
    message(FATAL_ERROR "image ${IMG_NAME}: unknown board '${IMG_BOARD}'")
  endif()
  get_property(statics_room GLOBAL PROPERTY KX_STATICS_ROOM_${IMG_KERNEL_CONFIG})
  if(NOT statics_room)
    message(FATAL_ERROR "image ${IMG_NAME}: unknown kernel configuration '${IMG_KERNEL_CONFIG}'")
  endif()

  set(frame ${CMAKE_SOURCE_DIR}/frame)
  set(bsp ${CMAKE_SOURCE_DIR}/bsp/${IMG_BOARD})
  add_executable(${IMG_NAME} ${IMG_SOURCES} ${frame}/startup.cpp)
  target_include_directories(${IMG_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT IMG_KERNEL)
    set(IMG_KERNEL kx_kernel_${IMG_KERNEL_CONFIG})
  endif()
  if(NOT IMG_NO_KERNEL)
    target_link_libraries(${IMG_NAME} PRIVATE ${IMG_KERNEL})
    target_sources(${IMG_NAME} PRIVATE ${frame}/hooks.cpp)
  else()
    # A frame without the kernel: its three handlers stop the processor.
    target_sources(${IMG_NAME} PRIVATE ${frame}/kernel_placeholders.cpp)
  endif()
  if(EXISTS ${bsp}/setup.cpp)
    target_sources(${IMG_NAME} PRIVATE ${bsp}/setup.cpp)
  endif()
  target_link_libraries(${IMG_NAME} PRIVATE ${IMG_LIBS} kx_driverlib)

  if(KX_TARGET)
    set(out ${CMAKE_BINARY_DIR}/${IMG_NAME})
    set_target_properties(${IMG_NAME} PROPERTIES OUTPUT_NAME ${IMG_NAME}.elf
                                                 RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    target_link_options(${IMG_NAME} PRIVATE
      -T${bsp}/${part}.ld
      -L${frame}
      -Wl,--defsym=__kx_statics_room=${statics_room}
      -Wl,-Map=${out}.map)
    set_property(TARGET ${IMG_NAME} APPEND PROPERTY LINK_DEPENDS ${bsp}/${part}.ld ${frame}/image_sections.ld)
    add_dependencies(${IMG_NAME} kx_layer_check)
    add_custom_command(TARGET ${IMG_NAME} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} -O binary ${out}.elf ${out}.bin
      BYPRODUCTS ${out}.bin ${out}.map)
  else()
    # The runner owns the process's main and starts the image's own
    # (seam/image.h); the image brings the ROM's routine list.
    target_compile_definitions(${IMG_NAME} PRIVATE main=kx_image_main)
    # Its symbols exported: the kernel view names the handlers by them.
    set_target_properties(${IMG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/images ENABLE_EXPORTS ON)
    target_link_libraries(${IMG_NAME} PRIVATE kx_runner_${part} kx_rom)
  endif()
  if(IMG_NO_KERNEL)
    set(kernel none)
  else()
    get_property(kernel GLOBAL PROPERTY KX_KERNEL_CHANGE_${IMG_KERNEL})
    if(kernel STREQUAL "")
      set(kernel standard)
    endif()
  endif()
  kx_list_image(${IMG_NAME} ${IMG_BOARD} "${IMG_DESCRIPTION}" ${IMG_KERNEL_CONFIG} "${kernel}")
  # Where its sources are: the tests find the image's scenario file there.
  set_property(GLOBAL PROPERTY KX_IMAGE_DIR_${IMG_NAME} ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
