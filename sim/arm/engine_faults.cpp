/*
 * Turns the engine's interrupt numbers and memory access types into one-line messages that name
 * the kind of fault and its address.
 */
#include "sim/arm/engine_faults.h"

#include <unicorn/unicorn.h>

#include <cstdio>

namespace sim::engine {

std::string interrupt_fault(std::uint32_t intno, std::uint32_t pc) {
  char text[96];
  std::snprintf(text, sizeof text, "%s at 0x%08X",
                intno == kIntUndefined                                 ? "undefined instruction"
                : intno == kIntBkpt                                    ? "breakpoint instruction"
                : intno == kIntDataAbort || intno == kIntPrefetchAbort ? "memory fault"
                                                                       : "processor exception",
                pc);
  return text;
}

std::string memory_fault(int type, std::uint32_t addr) {
  // A type that is neither a write nor a fetch is reported as a read. UC_MEM_WRITE_PROT at 0x100
  // gives "bus fault on write of 0x00000100: read-only memory".
  const bool write = type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT;
  const bool fetch = type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT;
  char text[96];
  std::snprintf(text, sizeof text, "bus fault on %s of 0x%08X: %s",
                fetch   ? "fetch"
                : write ? "write"
                        : "read",
                addr, type == UC_MEM_WRITE_PROT ? "read-only memory" : "nothing answers");
  return text;
}

}  // namespace sim::engine
