# The include rules of the layers, checked on every source file:
#   cmake -DKX_ROOT=<tree> -P cmake/check_layers.cmake
# A project include ("dir/file.h") must start with one of the prefixes its
# folder may use; an include without a folder is the folder's own or its
# library's (kernel headers on the kernel's include path). Exits non-zero
# and lists every include that breaks a rule.
#
# Firmware never includes the virtual board; the virtual board never
# includes images, board support, the frame or drivers; models include only
# the register descriptions, the model framework and the core (sim/core:
# bus, time, clocks, register tables; sim/machine: the machine they run on).
# The instruction-level core (sim/arm) runs the target image on the machine
# and its models; it includes no firmware header.
# The debug server knows a debug target's interface, not the core behind it.
# The events' JSON form (sim/trace) knows the machine's listeners only; the
# page's server (sim/web) knows the boards and that form, not the runner
# or the cores.
# The kernel's view (sim/kernel_view) knows virtual time and its own parts
# only: the cores feed it through its probe interface (the host core and the
# machine know that interface alone; the arm core may use the recorder),
# and its writers reach files through its sink interface.

set(rules
  "seam/|seam/"
  "regs/|regs/"
  "driverlib/|seam/ regs/ driverlib/"
  "rom/|seam/ regs/ driverlib/ rom/"
  "utils/|seam/ regs/ driverlib/ utils/"
  "kernel/src/|kernel/ seam/"
  "kernel/|kernel/ seam/ regs/"
  "frame/|seam/ regs/ driverlib/ kernel/ frame/"
  "bsp/|seam/ regs/ driverlib/ utils/ kernel/ frame/ bsp/"
  "examples/|seam/ regs/ driverlib/ utils/ kernel/ frame/ bsp/"
  "sim/core/|seam/ regs/ sim/core/"
  "sim/cortex/|regs/ sim/core/ sim/cortex/ sim/kernel_view/kernel_events.h"
  "sim/machine/|seam/ regs/ sim/core/ sim/cortex/ sim/machine/ sim/kernel_view/kernel_events.h"
  "sim/models/|regs/ sim/core/ sim/machine/ sim/models/"
  "sim/arm/|regs/ sim/core/ sim/cortex/ sim/machine/ sim/models/ sim/arm/ sim/kernel_view/"
  "sim/gdb/|regs/ sim/core/ sim/arm/debug_target.h sim/gdb/"
  "sim/kernel_view/|sim/core/ sim/kernel_view/"
  "sim/trace/|sim/core/ sim/machine/ sim/trace/"
  "sim/web/|seam/ regs/ sim/core/ sim/machine/ sim/models/ sim/mcu/ sim/boards/ sim/trace/ sim/web/"
  "sim/|seam/ regs/ sim/")

if(NOT KX_ROOT)
  message(FATAL_ERROR "usage: cmake -DKX_ROOT=<tree> -P check_layers.cmake")
endif()

set(broken 0)
set(checked 0)
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" fields "${rule}")
  list(GET fields 0 folder)
  list(GET fields 1 allowed)
  separate_arguments(allowed)
  file(GLOB_RECURSE sources RELATIVE ${KX_ROOT} ${KX_ROOT}/${folder}*.h ${KX_ROOT}/${folder}*.cpp)
  foreach(source IN LISTS sources)
    # The first (most specific) rule whose folder holds the file applies.
    list(FIND seen "${source}" done)
    if(NOT done EQUAL -1)
      continue()
    endif()
    list(APPEND seen "${source}")
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${KX_ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" path "${line}")
      if(NOT path MATCHES "/")
        continue()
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
        message("${source}: includes \"${path}\"; ${folder} may include only ${allowed_text}")
        math(EXPR broken "${broken} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(broken GREATER 0)
  message(FATAL_ERROR "${broken} include(s) break the layer rules")
endif()
message("layer rules hold for ${checked} files")
