// The vector table builder shared by every image.
//
// An image names only its own handlers; everything else comes from here:
// the stack top, reset and the catch-all handlers, the kernel's three
// exception handlers, and zeros in the entries the part reserves.
#pragma once

#include <stdint.h>

#include <array>
#include <initializer_list>

#include "regs/memmap.h"
#include "regs/scb.h"
#include "seam/image.h"

extern "C" {
void ResetISR(void);
void NmiSR(void);
void FaultISR(void);
void IntDefaultHandler(void);
void vPortSVCHandler(void);
void xPortPendSVHandler(void);
void xPortSysTickHandler(void);
extern uint32_t __STACK_TOP[];  // end of the main stack region (linker script)
}

namespace vectors {

using Entry = seam::VectorEntry;

enum class Part { KX5810, KX4420 };

constexpr unsigned entry_count(Part part) { return part == Part::KX5810 ? KX5810_VECTOR_COUNT : KX4420_VECTOR_COUNT; }

// Entries that hold 0: the core's reserved ones and the part's unused IRQs.
constexpr bool reserved(Part part, unsigned entry) {
  if ((entry >= 7 && entry <= 10) || entry == 13) return true;
  if (part == Part::KX5810) return entry == 84 || entry == 85 || entry == 90;
  return entry == 57 || entry == 58 || entry == 68 || entry == 69 || (entry >= 80 && entry <= 83) ||
         (entry >= 88 && entry <= 107) || entry == 123 || entry == 124 || entry == 130 || entry == 131;
}

struct Own {
  unsigned entry;
  void (*handler)(void);
};

template <Part P>
using Table = std::array<Entry, entry_count(P)>;

template <Part P>
constexpr Table<P> build(std::initializer_list<Own> own = {}) {
  Table<P> table{};
  table[0].stack_top = __STACK_TOP;
  for (unsigned e = 1; e < table.size(); ++e) table[e].handler = reserved(P, e) ? nullptr : IntDefaultHandler;
  table[EXC_RESET].handler = ResetISR;
  table[EXC_NMI].handler = NmiSR;
  table[EXC_HARDFAULT].handler = FaultISR;
  table[EXC_SVCALL].handler = vPortSVCHandler;
  table[EXC_PENDSV].handler = xPortPendSVHandler;
  table[EXC_SYSTICK].handler = xPortSysTickHandler;
  for (const Own &o : own) table[o.entry].handler = o.handler;
  return table;
}

}  // namespace vectors

// Every image defines its table under this name, placed at flash address 0.
#define KX_VECTOR_TABLE [[gnu::section(".isr_vector"), gnu::used]] constinit const
