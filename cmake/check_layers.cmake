# The include rules of the layers, checked on every source file (.h .hpp
# .c .cpp .inc .S .s) of a tree:
#   cmake -DKX_ROOT=<tree> -P cmake/check_layers.cmake
# Every folder has a rule; a file in a folder without one is reported. An
# include of a project folder, in either form ("dir/file.h" or
# <dir/file.h>, or a path through ".."), must start with one of the
# prefixes its folder may use; an include without a folder is the folder's
# own or its library's (kernel headers on the kernel's include path), and
# an angle include of no project folder is the system's. Once every file
# is read, the folders' includes must not run in a circle. Exits non-zero
# and lists every include that breaks a rule.
#
# The kernel's core names no register: of regs/ it reads only the
# exception frame's layout, which its debug descriptor publishes.
# Firmware never includes the virtual board; the virtual board never
# includes images, board support, the frame or drivers; models include only
# the register descriptions, the model framework and the core (sim/core:
# bus, time, clocks, register tables; sim/machine: the machine they run on).
# The parts (sim/mcu) wire models; the boards (sim/boards) put parts and
# what is wired to them together; neither knows the runner or the page.
# The instruction-level core (sim/arm) runs the target image on the machine
# and its models; it includes no firmware header.
# The debug server knows a debug target's interface, not the core behind it.
# The events' JSON form (sim/trace) knows the machine's listeners only; the
# page's server (sim/web) knows the boards and that form, and the kernel's
# events through their sink interface, not the runner or the cores.
# The kernel's view (sim/kernel_view) knows virtual time and its own parts
# only: the cores feed it through its probe interface (the host core and the
# machine know that interface alone; the arm core may use the recorder),
# and its writers reach files through its sink interface.
# The runner (sim/runner) is the top of the virtual board; the tests may
# include any layer.

cmake_minimum_required(VERSION 3.25)

set(rules
  "seam/|seam/"
  "regs/|regs/"
  "driverlib/|seam/ regs/ driverlib/"
  "rom/|seam/ regs/ driverlib/ rom/"
  "utils/|seam/ regs/ driverlib/ utils/"
  "kernel/src/|kernel/ seam/ regs/exception_frame.h"
  "kernel/|kernel/ seam/ regs/"
  "frame/|seam/ regs/ driverlib/ kernel/ frame/"
  "bsp/|seam/ regs/ driverlib/ utils/ kernel/ frame/ bsp/"
  "examples/|seam/ regs/ driverlib/ utils/ kernel/ frame/ bsp/"
  "sim/core/|seam/ regs/ sim/core/"
  "sim/cortex/|regs/ sim/core/ sim/cortex/ sim/kernel_view/kernel_events.h"
  "sim/machine/|seam/ regs/ sim/core/ sim/cortex/ sim/machine/ sim/kernel_view/kernel_events.h"
  "sim/models/|regs/ sim/core/ sim/machine/ sim/models/"
  "sim/mcu/|seam/ regs/ sim/core/ sim/machine/ sim/models/ sim/mcu/"
  "sim/boards/|seam/ regs/ sim/core/ sim/machine/ sim/models/ sim/mcu/ sim/boards/"
  "sim/arm/|regs/ sim/core/ sim/cortex/ sim/machine/ sim/models/ sim/arm/ sim/kernel_view/"
  "sim/gdb/|regs/ sim/core/ sim/arm/debug_target.h sim/gdb/"
  "sim/kernel_view/|sim/core/ sim/kernel_view/"
  "sim/trace/|sim/core/ sim/machine/ sim/trace/"
  "sim/web/|seam/ regs/ sim/core/ sim/machine/ sim/models/ sim/mcu/ sim/boards/ sim/trace/ sim/kernel_view/kernel_events.h sim/web/"
  "sim/runner/|seam/ regs/ sim/core/ sim/cortex/ sim/machine/ sim/models/ sim/mcu/ sim/boards/ sim/arm/ sim/gdb/ sim/kernel_view/ sim/trace/ sim/web/ sim/runner/"
  "tests/|seam/ regs/ driverlib/ rom/ utils/ kernel/ frame/ bsp/ examples/ sim/ tests/")
# Where a project include that is not at the top of the tree is found.
set(include_dirs "kernel/include/")

if(NOT KX_ROOT)
  message(FATAL_ERROR "usage: cmake -DKX_ROOT=<tree> -P check_layers.cmake")
endif()

# The folders of the rules, most specific first, and the project's top folders.
set(folders "")
set(tops "")
foreach(rule IN LISTS rules)
  string(REGEX REPLACE "\\|.*$" "" folder "${rule}")
  list(APPEND folders "${folder}")
  string(REGEX REPLACE "/.*$" "" top "${folder}")
  list(APPEND tops "${top}")
endforeach()
list(REMOVE_DUPLICATES tops)

# rule_of(<path> <out>): the folder of the first rule that holds path, or "".
function(rule_of path out)
  foreach(folder IN LISTS folders)
    string(FIND "${path}" "${folder}" at)
    if(at EQUAL 0)
      set(${out} "${folder}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${KX_ROOT} ${KX_ROOT}/*.h ${KX_ROOT}/*.hpp ${KX_ROOT}/*.c ${KX_ROOT}/*.cpp
     ${KX_ROOT}/*.inc ${KX_ROOT}/*.S ${KX_ROOT}/*.s)
list(FILTER sources EXCLUDE REGEX "^(build[^/]*|\\.git)/|(^|/)node_modules/")
list(SORT sources)

set(broken 0)
set(checked 0)
set(edges "")  # "from>to" between the folders of two rules
foreach(source IN LISTS sources)
  rule_of("${source}" folder)
  if(folder STREQUAL "")
    message("${source}: error: no layer rule covers its folder; give the folder a rule in cmake/check_layers.cmake")
    math(EXPR broken "${broken} + 1")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  foreach(rule IN LISTS rules)
    if(rule MATCHES "^${folder}\\|(.*)$")
      set(allowed "${CMAKE_MATCH_1}")
      break()
    endif()
  endforeach()
  separate_arguments(allowed)
  get_filename_component(dir "${source}" DIRECTORY)
  file(STRINGS ${KX_ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"].*$" "\\1;\\2" parsed "${line}")
    list(GET parsed 0 form)
    list(GET parsed 1 path)
    if(path MATCHES "(^|/)\\.\\.(/|$)")
      # A path through "..": the file it names, from the top of the tree.
      get_filename_component(target "${KX_ROOT}/${dir}/${path}" ABSOLUTE)
      file(RELATIVE_PATH path "${KX_ROOT}" "${target}")
    elseif(NOT path MATCHES "/")
      continue()
    endif()
    string(REGEX REPLACE "/.*$" "" top "${path}")
    if(form STREQUAL "<" AND NOT top IN_LIST tops)
      continue()  # the system's
    endif()
    set(ok FALSE)
    foreach(prefix IN LISTS allowed)
      string(FIND "${path}" "${prefix}" at)
      if(at EQUAL 0)
        set(ok TRUE)
      endif()
    endforeach()
    if(NOT ok)
      list(JOIN allowed " " allowed_text)
      message("${source}: error: includes \"${path}\"; ${folder} may include only ${allowed_text}")
      math(EXPR broken "${broken} + 1")
      continue()
    endif()
    # The folder of the file included, for the circle check.
    set(found "")
    foreach(base IN ITEMS "" ${include_dirs})
      if(found STREQUAL "" AND EXISTS "${KX_ROOT}/${base}${path}")
        set(found "${base}${path}")
      endif()
    endforeach()
    if(NOT found STREQUAL "")
      rule_of("${found}" to)
      if(NOT to STREQUAL "" AND NOT to STREQUAL folder)
        list(APPEND edges "${folder}>${to}")
      endif()
    endif()
  endforeach()
endforeach()

# No circle: take away, again and again, the includes of a folder no folder
# left includes, and those of a folder that includes none left; the
# includes that remain run in a circle.
list(REMOVE_DUPLICATES edges)
set(left "${edges}")
while(TRUE)
  set(from_folders "")
  set(to_folders "")
  foreach(edge IN LISTS left)
    string(REGEX REPLACE ">.*$" "" from "${edge}")
    string(REGEX REPLACE "^.*>" "" to "${edge}")
    list(APPEND from_folders "${from}")
    list(APPEND to_folders "${to}")
  endforeach()
  set(kept "")
  foreach(edge IN LISTS left)
    string(REGEX REPLACE ">.*$" "" from "${edge}")
    string(REGEX REPLACE "^.*>" "" to "${edge}")
    if(to IN_LIST from_folders AND from IN_LIST to_folders)
      list(APPEND kept "${edge}")
    endif()
  endforeach()
  if(kept STREQUAL left)
    break()
  endif()
  set(left "${kept}")
endwhile()
if(left)
  list(JOIN left ", " circle)
  string(REPLACE ">" " includes " circle "${circle}")
  message("error: folders include each other in a circle: ${circle}")
  math(EXPR broken "${broken} + 1")
endif()

if(broken GREATER 0)
  message(FATAL_ERROR "${broken} problem(s) with the layer rules")
endif()
message("layer rules hold for ${checked} files")
