/*
 * Connects the Unicorn engine to the simulated machine. map() gives the engine direct pointers to
 * flash, ROM and SRAM, and callbacks for the other regions. The peripheral and private bus
 * callbacks turn a region's offset back into an address and go through read() or write(), which
 * make the timed access and then check whether the core must stop. Alias accesses work on the SRAM
 * bytes directly.
 */
#include "sim/arm/engine_bus.h"

#include <unicorn/unicorn.h>

#include <string>

#include "regs/memmap.h"

namespace sim {

// The deadline is kept by reference, so note_due() compares with its current value; that Time must
// outlive this object.
EngineBus::EngineBus(Machine &machine, TargetMemory &memory, LoopWatch &loop, const Time &deadline)
    : m_(machine), memory_(memory), loop_(loop), deadline_(deadline) {}

void EngineBus::map(uc_struct *uc) {
  const ArmMemory &sizes = memory_.sizes();
  uc_mem_map_ptr(uc, FLASH_BASE, sizes.flash_size, UC_PROT_READ | UC_PROT_EXEC, memory_.flash());
  uc_mem_map_ptr(uc, ROM_BASE, ROM_SIZE, UC_PROT_READ | UC_PROT_EXEC, memory_.rom());
  uc_mem_map_ptr(uc, SRAM_BASE, sizes.sram_size, UC_PROT_ALL, memory_.sram());
  // The engine keeps this pointer for its callbacks, so the object must not move while the engine
  // can run.
  uc_mmio_map(uc, SRAM_BITBAND_BASE, kSramAliasSpan, &EngineBus::alias_read, this, &EngineBus::alias_write, this);
  uc_mmio_map(uc, PERIPH_BASE, kPeriphSpan, &EngineBus::bus_read, this, &EngineBus::bus_write, this);
  uc_mmio_map(uc, kPpbBase, kPpbSize, &EngineBus::ppb_read, this, &EngineBus::ppb_write, this);
}

std::uint64_t EngineBus::read(std::uint32_t addr, unsigned size) {
  const std::uint32_t v = m_.timed_read(addr, size);
  loop_.read_device(addr, v, loop_.watching() ? m_.bus().steady_until(addr) : kNever);
  // Checked after the access, which may itself have reached the deadline or made an exception
  // pending.
  note_due();
  return v;
}

void EngineBus::write(std::uint32_t addr, std::uint32_t value, unsigned size) {
  // Counts as a change even if the value is the same, unlike alias_write().
  loop_.changed();
  m_.timed_write(addr, value, size);
  note_due();
}

std::uint64_t EngineBus::bus_read(uc_struct *, std::uint64_t offset, unsigned size, void *self) {
  return static_cast<EngineBus *>(self)->read(PERIPH_BASE + static_cast<std::uint32_t>(offset), size);
}
void EngineBus::bus_write(uc_struct *, std::uint64_t offset, unsigned size, std::uint64_t value, void *self) {
  static_cast<EngineBus *>(self)->write(PERIPH_BASE + static_cast<std::uint32_t>(offset),
                                        static_cast<std::uint32_t>(value), size);
}
std::uint64_t EngineBus::ppb_read(uc_struct *, std::uint64_t offset, unsigned size, void *self) {
  return static_cast<EngineBus *>(self)->read(kPpbBase + static_cast<std::uint32_t>(offset), size);
}
void EngineBus::ppb_write(uc_struct *, std::uint64_t offset, unsigned size, std::uint64_t value, void *self) {
  static_cast<EngineBus *>(self)->write(kPpbBase + static_cast<std::uint32_t>(offset),
                                        static_cast<std::uint32_t>(value), size);
}

// The SRAM bit-band alias: one word per bit of the first megabyte of SRAM.
// A word beyond the SRAM is a bus fault, taken at the next boundary.
void EngineBus::alias_fault(const char *what) {
  // Alias accesses do not pass through note_due(), so the boundary is asked for here.
  want_boundary_ = true;
  m_.report(std::string("bus fault on ") + what + " of the bit-band alias beyond SRAM");
  m_.exceptions().pend(EXC_HARDFAULT);
}

std::uint64_t EngineBus::alias_read(uc_struct *, std::uint64_t offset, unsigned, void *self) {
  auto *bus = static_cast<EngineBus *>(self);
  // Each 4-byte alias word is one bit, so 32 alias bytes cover one SRAM byte: offset 0x2C is byte
  // 1, bit 3.
  const std::uint32_t byte = static_cast<std::uint32_t>(offset / 32), bit = (offset / 4) % 8;
  if (byte >= bus->memory_.sizes().sram_size) {
    bus->alias_fault("read");
    return 0;
  }
  return (bus->memory_.sram()[byte] >> bit) & 1;
}

void EngineBus::alias_write(uc_struct *, std::uint64_t offset, unsigned, std::uint64_t value, void *self) {
  auto *bus = static_cast<EngineBus *>(self);
  const std::uint32_t byte = static_cast<std::uint32_t>(offset / 32), bit = (offset / 4) % 8;
  if (byte >= bus->memory_.sizes().sram_size) {
    bus->alias_fault("write");
    return;
  }
  std::uint8_t &cell = bus->memory_.sram()[byte];
  const std::uint8_t old = cell;
  // Only bit 0 of the value counts: with old 0x05 and bit 1, value 1 gives 0x07 and value 2 leaves
  // 0x05.
  cell = static_cast<std::uint8_t>((old & ~(1u << bit)) | ((value & 1) << bit));
  if (cell != old) bus->loop_.changed();
}

}  // namespace sim
