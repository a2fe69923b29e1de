// The system bus: decodes 32-bit addresses to the models of the memory map,
// serves the bit-band aliases, checks clock gates and records transactions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "regs/memmap.h"
#include "sim/core/time.h"

namespace sim {

// A block of registers or memory. Offsets are from the block's base.
class Device {
 public:
  virtual ~Device() = default;
  virtual std::uint32_t read(std::uint32_t offset, unsigned size) = 0;
  virtual void write(std::uint32_t offset, std::uint32_t value, unsigned size) = 0;
  // Asked just after a word read at offset: until when further reads there
  // would return what it returned and change nothing, provided no event
  // fires and nothing else accesses the block. The time of the first change
  // the model foresees; 0 when the next read may differ, as after any read
  // that has an effect of its own. A model keeps its state in registers
  // that only its events and accesses change, so by default a read is
  // steady for ever; a model whose read depends on the time or consumes
  // what it reads says so here.
  virtual Time steady_until(std::uint32_t /*offset*/) const { return kNever; }
  // A word read by the board itself (a debugger): the value a read would
  // give, with no effect. By default the read, whose reports the bus holds
  // back while it peeks (Bus::peeking); a model whose read changes its
  // state (pops a FIFO, clears a flag) reads here without the change.
  virtual std::uint32_t peek(std::uint32_t offset) { return read(offset, 4); }
};

// Whether a block's clock runs; a gated block answers with a bus fault. A
// gate may open as time passes, but closes only by a change its owner
// counts: the bus asks again about a gate it saw open only after one.
class ClockGate {
 public:
  virtual ~ClockGate() = default;
  virtual bool clocked(unsigned gate) const = 0;
  virtual std::string gate_name(unsigned gate) const = 0;
  std::uint64_t closings() const { return closings_; }

 protected:
  // A change that may close a gate (a gate register written, a reset).
  void may_close() { ++closings_; }

 private:
  std::uint64_t closings_ = 0;
};

struct Transaction {
  Time t;
  std::uint32_t addr;
  std::uint32_t value;
  std::uint8_t size;
  bool write;
  bool operator==(const Transaction &) const = default;
};

struct BusFault {
  std::uint32_t addr;
  bool write;
  std::string reason;  // names the block and the gate, or "nothing answers"
};

class Bus {
 public:
  static constexpr unsigned kNoGate = ~0u;

  void map(std::uint32_t base, std::uint32_t size, Device &device, std::string name, const ClockGate *gates = nullptr,
           unsigned gate = kNoGate);
  // A device that answers the addresses of its range that no mapped region
  // does, instead of a bus fault.
  void map_fallback(std::uint32_t base, std::uint32_t size, Device &device, std::string name);

  // Accesses as the processor makes them: recorded, gate-checked, faulting.
  // Most reach a block found without a search whose clock was seen running,
  // unrecorded: those go straight to it.
  std::uint32_t read(std::uint32_t addr, unsigned size) {
    if (const Region *r = open_region(addr); r && !recorder) return r->device->read(addr - r->base, size);
    return read_elsewhere(addr, size);
  }
  void write(std::uint32_t addr, std::uint32_t value, unsigned size) {
    if (const Region *r = open_region(addr); r && !recorder) return r->device->write(addr - r->base, value, size);
    write_elsewhere(addr, value, size);
  }

  // Accesses made by the board itself (a debugger's view): no fault, no
  // record, no effect on the block read (Device::peek).
  std::uint32_t peek(std::uint32_t addr);
  // True during a peek: what a block reports meanwhile is not the firmware's.
  bool peeking() const { return peeking_ != 0; }

  // A word read as read() makes it, and Device::steady_until of that word
  // asked after it (0 for a read that faults).
  std::uint32_t poll(std::uint32_t addr, Time &steady_until);
  // Device::steady_until of the word a read of addr reaches (through the
  // bit-band alias, its target word); kNever where nothing answers.
  Time steady_until(std::uint32_t addr) const;
  // Records `count` reads of addr that read `value`, the first at `first`
  // and one every `interval`: polls the processor made without a bus access
  // of their own (Machine::wait_while).
  void record_reads(std::uint32_t addr, std::uint32_t value, Time first, Time interval, std::uint64_t count);

  // Every processor access is appended here while set.
  std::vector<Transaction> *recorder = nullptr;
  std::function<Time()> clock;  // stamps recorded transactions
  std::function<void(const BusFault &)> on_fault;

 private:
  struct Region {
    std::uint32_t base, size;
    Device *device;
    std::string name;
    const ClockGate *gates;
    unsigned gate;
    mutable std::uint64_t open_since = kNotSeenOpen;  // the gate's closings() when last seen open
  };
  static constexpr std::uint64_t kNotSeenOpen = ~std::uint64_t{0};
  // The region of a peripheral page that holds addr, or none.
  const Region *peripheral(std::uint32_t addr) const {
    if (addr - PERIPH_BASE >= BITBAND_SPAN) return nullptr;
    const Region *r = periph_region_[(addr - PERIPH_BASE) >> 12];
    return r && addr - r->base < r->size ? r : nullptr;
  }
  // The region that holds addr where no search is needed (a peripheral's
  // page, or the region found last elsewhere), if its gate was seen open
  // and cannot have closed since.
  const Region *open_region(std::uint32_t addr) const {
    const Region *r = peripheral(addr);
    if (!r && last_found_ && addr - last_found_->base < last_found_->size) r = last_found_;
    return r && (!r->gates || r->open_since == r->gates->closings()) ? r : nullptr;
  }
  // A peripheral's page is looked up in place; the rest is searched.
  const Region *find(std::uint32_t addr) const {
    const Region *r = peripheral(addr);
    return r ? r : find_elsewhere(addr);
  }
  const Region *find_elsewhere(std::uint32_t addr) const;
  bool alias(std::uint32_t addr, std::uint32_t &word, unsigned &bit) const;
  bool gated(const Region &r) const;
  // The region that answers an access and the offset there of the word it
  // touches (the aliased word's for a bit-band alias); none for a fault.
  struct Reached {
    const Region *region = nullptr;
    std::uint32_t word_offset = 0;
  };
  std::uint32_t access(std::uint32_t addr, std::uint32_t value, unsigned size, bool write, Reached &reached);
  [[gnu::noinline]] std::uint32_t access_bit(std::uint32_t addr, std::uint32_t word, unsigned bit, std::uint32_t value,
                                             bool write, Reached &reached);
  [[gnu::noinline, gnu::cold]] std::uint32_t refuse(std::uint32_t addr, bool write, const Region *r);
  void fault(std::uint32_t addr, bool write, std::string reason);
  // Kept out of the accesses: a run records rarely.
  [[gnu::noinline]] void record(std::uint32_t addr, std::uint32_t value, unsigned size, bool write);
  std::uint32_t read_elsewhere(std::uint32_t addr, unsigned size);
  void write_elsewhere(std::uint32_t addr, std::uint32_t value, unsigned size);

  std::vector<Region> regions_;
  std::vector<Region> fallbacks_;
  // Fast decode of the peripheral space 0x40000000-0x400FFFFF in 4 KB pages:
  // the index in regions_ (from 1) of the last region mapped on a page, and
  // that region (none where a page holds no region).
  std::array<int, 256> periph_page_{};
  std::array<const Region *, 256> periph_region_{};
  // Elsewhere, the region found last is tried first (the core's registers,
  // the ROM), unless regions overlap each other or a bit-band alias and the
  // order of the decode decides (then it stays none).
  mutable const Region *last_found_ = nullptr;
  bool overlapping_ = false;
  unsigned peeking_ = 0;
};

}  // namespace sim
