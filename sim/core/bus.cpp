/*
 * Decides which model answers a processor access and passes the access on. The inline paths in
 * bus.h take the simple cases; the rest arrive at read_elsewhere, write_elsewhere or poll and go
 * through access, which resolves a bit-band alias, finds the region, asks its clock gate and then
 * calls the device. A refused access is reported through on_fault and reads as 0. The lookups
 * leave last_found_ and Region::open_since behind, which let later inline accesses skip the search
 * and the gate.
 */
#include "sim/core/bus.h"

#include "sim/core/hex.h"

namespace sim {

void Bus::map(std::uint32_t base, std::uint32_t size, Device &device, std::string name, const ClockGate *gates,
              unsigned gate) {
  // The ends are summed in 64 bits: a region reaching the top of the address space would wrap to 0
  // in 32 bits and miss its overlap.
  for (const Region &r : regions_)
    if (base < std::uint64_t{r.base} + r.size && r.base < std::uint64_t{base} + size) overlapping_ = true;
  for (std::uint32_t alias : {SRAM_BITBAND_BASE, PERIPH_BITBAND_BASE})
    if (base < std::uint64_t{alias} + BITBAND_SPAN * 32 && alias < std::uint64_t{base} + size) overlapping_ = true;
  last_found_ = nullptr;  // the list may move
  // A region with no gate is asked about none.
  regions_.push_back({base, size, &device, std::move(name), gate == kNoGate ? nullptr : gates, gate});
  // Index the pages the region touches; a page shared by several regions
  // falls back to the scan in find().
  const int index = static_cast<int>(regions_.size());
  for (std::uint32_t page = 0; page < 256; ++page) {
    const std::uint64_t start = PERIPH_BASE + page * 0x1000ULL;
    if (start < std::uint64_t{base} + size && base < start + 0x1000) periph_page_[page] = index;
    // Refreshed for every page, not just the new region's, because push_back may have moved the
    // elements these pointers aim at.
    periph_region_[page] = periph_page_[page] != 0 ? &regions_[periph_page_[page] - 1] : nullptr;
  }
}

void Bus::map_fallback(std::uint32_t base, std::uint32_t size, Device &device, std::string name) {
  fallbacks_.push_back({base, size, &device, std::move(name), nullptr, kNoGate});
}

const Bus::Region *Bus::find_elsewhere(std::uint32_t addr) const {
  // One unsigned comparison checks both ends: an address below the base wraps to a huge offset.
  if (last_found_ && addr - last_found_->base < last_found_->size) return last_found_;
  for (const Region &r : regions_) {
    if (addr - r.base < r.size) {
      // Where regions overlap, the first one mapped must win here; a remembered later one would be
      // tried before it.
      if (!overlapping_) last_found_ = &r;
      return &r;
    }
  }
  // A fallback is not remembered in last_found_, since its range may contain mapped regions that
  // it would then hide.
  for (const Region &r : fallbacks_)
    if (addr - r.base < r.size) return &r;
  return nullptr;
}

bool Bus::alias(std::uint32_t addr, std::uint32_t &word, unsigned &bit) const {
  for (auto [alias_base, base] :
       {std::pair{SRAM_BITBAND_BASE, SRAM_BASE}, std::pair{PERIPH_BITBAND_BASE, PERIPH_BASE}}) {
    const std::uint32_t off = addr - alias_base;
    if (off < BITBAND_SPAN * 32) {
      // Each target bit has a 4-byte alias word, so each target word takes 128 alias bytes. Alias
      // offset 0x1008C gives word offset 0x804 and bit 3.
      word = base + ((off >> 5) & ~3u);
      bit = (off >> 2) & 31;
      return true;
    }
  }
  return false;
}

bool Bus::gated(const Region &r) const {
  if (!r.gates) return false;
  const std::uint64_t closings = r.gates->closings();
  // No closing has been counted since the gate was seen open, so it is still open and need not be
  // asked.
  if (r.open_since == closings) return false;
  // A closed gate is not cached, because it may open as time passes without any count changing.
  if (!r.gates->clocked(r.gate)) return true;
  r.open_since = closings;
  return false;
}

void Bus::fault(std::uint32_t addr, bool write, std::string reason) {
  if (on_fault) on_fault({addr, write, std::move(reason)});
}

std::uint32_t Bus::access(std::uint32_t addr, std::uint32_t value, unsigned size, bool write, Reached &reached) {
  // The peripheral space itself, most accesses, is no alias; the refusals
  // are out of the way of the accesses that reach their block.
  std::uint32_t word;
  unsigned bit;
  if (addr - PERIPH_BASE >= BITBAND_SPAN && alias(addr, word, bit))
    return access_bit(addr, word, bit, value, write, reached);
  const Region *r = find(addr);
  if (!r || gated(*r)) return refuse(addr, write, r);
  // Filled in only once the access is certain to reach the device; after a refusal it stays empty,
  // which poll turns into a steady time of 0.
  reached = {r, (addr - r->base) & ~3u};
  if (!write) return r->device->read(addr - r->base, size);
  r->device->write(addr - r->base, value, size);
  return 0;
}

std::uint32_t Bus::refuse(std::uint32_t addr, bool write, const Region *r) {
  if (!r) {
    fault(addr, write, "nothing answers at " + hex(addr));
  } else {
    fault(addr, write, r->name + " accessed while its clock is gated (" + r->gates->gate_name(r->gate) + ")");
  }
  return 0;
}

// One bit of the target word; a write is a locked read-modify-write.
std::uint32_t Bus::access_bit(std::uint32_t addr, std::uint32_t word, unsigned bit, std::uint32_t value, bool write,
                              Reached &reached) {
  const Region *r = find(word);
  if (!r) {
    fault(addr, write, "bit-band alias of " + hex(word) + ": nothing answers there");
    return 0;
  }
  if (gated(*r)) {
    fault(addr, write,
          "bit-band alias of " + r->name + " while its clock is gated (" + r->gates->gate_name(r->gate) + ")");
    return 0;
  }
  reached = {r, (word - r->base) & ~3u};
  // The device sees a full word read even when one bit is written, so any effect its read has
  // happens here too.
  const std::uint32_t old = r->device->read(word - r->base, 4);
  if (!write) return (old >> bit) & 1;
  const std::uint32_t mask = 1u << bit;
  r->device->write(word - r->base, (value & 1) ? (old | mask) : (old & ~mask), 4);
  return 0;
}

std::uint32_t Bus::read_elsewhere(std::uint32_t addr, unsigned size) {
  Reached reached;
  const std::uint32_t v = access(addr, 0, size, false, reached);
  // Recorded after the access, when the value is known; a faulting read is recorded as 0.
  if (recorder) record(addr, v, size, false);
  return v;
}

void Bus::write_elsewhere(std::uint32_t addr, std::uint32_t value, unsigned size) {
  // Recorded before the access, so that the write precedes any transaction its effects lead to.
  if (recorder) record(addr, value, size, true);
  Reached reached;
  access(addr, value, size, true, reached);
}

std::uint32_t Bus::poll(std::uint32_t addr, Time &steady_until) {
  if (const Region *r = open_region(addr); r && !recorder) {
    const std::uint32_t v = r->device->read(addr - r->base, 4);
    // Asked after the read, as Device::steady_until requires, and for the word's offset rather
    // than the byte's.
    steady_until = r->device->steady_until((addr - r->base) & ~3u);
    return v;
  }
  Reached reached;
  const std::uint32_t v = access(addr, 0, 4, false, reached);
  if (recorder) record(addr, v, 4, false);
  steady_until = reached.region ? reached.region->device->steady_until(reached.word_offset) : 0;
  return v;
}

void Bus::record(std::uint32_t addr, std::uint32_t value, unsigned size, bool write) {
  recorder->push_back({clock ? clock() : 0, addr, value, static_cast<std::uint8_t>(size), write});
}

void Bus::record_reads(std::uint32_t addr, std::uint32_t value, Time first, Time interval, std::uint64_t count) {
  if (!recorder) return;
  // With first 1000, interval 50 and count 3 the records are stamped 1000, 1050 and 1100.
  for (std::uint64_t i = 0; i < count; ++i) recorder->push_back({first + i * interval, addr, value, 4, false});
}

Time Bus::steady_until(std::uint32_t addr) const {
  std::uint32_t word;
  unsigned bit;
  if (addr - PERIPH_BASE >= BITBAND_SPAN && alias(addr, word, bit)) addr = word;
  const Region *r = find(addr);
  return r ? r->device->steady_until((addr - r->base) & ~3u) : kNever;
}

std::uint32_t Bus::peek(std::uint32_t addr) {
  const Region *r = find(addr);
  if (!r) return 0;
  // A counter rather than a flag, so a nested peek does not end the outer one. The clock gate is
  // not asked, so a gated block can still be inspected.
  ++peeking_;
  const std::uint32_t v = r->device->peek(addr - r->base);
  --peeking_;
  return v;
}

}  // namespace sim
