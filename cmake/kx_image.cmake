# kx_add_image(NAME <image> BOARD kx5810-eval|kx4420-eval GROUP 1|2|3
#              SOURCES <files...> [LIBS <libraries...>] [NO_KERNEL | KERNEL <library>])
#
# On the target tree: <image>.elf, .bin and .map at the top of the build tree,
# linked with the board's script. On the host tree: an executable images/<image>
# that runs the same sources on the virtual board (./kx sim <image>).
function(kx_add_image)
  cmake_parse_arguments(IMG "NO_KERNEL" "NAME;BOARD;GROUP;KERNEL" "SOURCES;LIBS" ${ARGN})
  if(IMG_BOARD STREQUAL "kx5810-eval")
    set(part kx5810)
  elseif(IMG_BOARD STREQUAL "kx4420-eval")
    set(part kx4420)
  else()
    message(FATAL_ERROR "image ${IMG_NAME}: unknown board '${IMG_BOARD}'")
  endif()
  # Room for the zero-initialised statics: the kernel heap and what the
  # image, kernel and drivers add (448 bytes, 576 with the timer service).
  if(IMG_GROUP STREQUAL "1")
    set(stack_start 0x200050D0)
  else()
    set(stack_start 0x20005150)
  endif()

  set(common ${CMAKE_SOURCE_DIR}/examples/common/startup.cpp)
  add_executable(${IMG_NAME} ${IMG_SOURCES} ${common})
  target_include_directories(${IMG_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT IMG_KERNEL)
    set(IMG_KERNEL kx_kernel_g${IMG_GROUP})
  endif()
  if(NOT IMG_NO_KERNEL)
    target_link_libraries(${IMG_NAME} PRIVATE ${IMG_KERNEL})
    target_sources(${IMG_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/examples/common/hooks.cpp)
  else()
    # A frame without the kernel: its three handlers stop the processor.
    target_sources(${IMG_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/examples/common/kernel_placeholders.cpp)
  endif()
  if(part STREQUAL "kx5810")
    target_sources(${IMG_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/examples/common/kx5810_setup.cpp)
  endif()
  target_link_libraries(${IMG_NAME} PRIVATE ${IMG_LIBS} kx_driverlib)

  if(KX_TARGET)
    set(out ${CMAKE_BINARY_DIR}/${IMG_NAME})
    set_target_properties(${IMG_NAME} PROPERTIES OUTPUT_NAME ${IMG_NAME}.elf
                                                 RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    target_link_options(${IMG_NAME} PRIVATE
      -T${CMAKE_SOURCE_DIR}/examples/boards/${IMG_BOARD}/${part}.ld
      -L${CMAKE_SOURCE_DIR}/examples/common
      -Wl,--defsym=__kx_stack_start=${stack_start}
      -Wl,-Map=${out}.map)
    set_property(TARGET ${IMG_NAME} APPEND PROPERTY LINK_DEPENDS
      ${CMAKE_SOURCE_DIR}/examples/boards/${IMG_BOARD}/${part}.ld
      ${CMAKE_SOURCE_DIR}/examples/common/image_sections.ld)
    add_custom_command(TARGET ${IMG_NAME} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} -O binary ${out}.elf ${out}.bin
      BYPRODUCTS ${out}.bin ${out}.map)
  else()
    # The runner owns the process's main and starts the image's own.
    target_compile_definitions(${IMG_NAME} PRIVATE main=kx_image_main)
    set_target_properties(${IMG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/images)
    target_link_libraries(${IMG_NAME} PRIVATE kx_runner_${part})
  endif()
  set_property(GLOBAL APPEND PROPERTY KX_IMAGES ${IMG_NAME})
  set_property(GLOBAL PROPERTY KX_IMAGE_BOARD_${IMG_NAME} ${IMG_BOARD})
endfunction()
