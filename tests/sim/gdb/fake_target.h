// A debug target without a core: memory regions and a register file. A
// step moves the PC past the instruction there (two or four bytes, by the
// Thumb encoding); a resume steps until a breakpoint, the halt address, a
// stop request or the end, and comes back to the loop start at the loop
// end so that it can run for as long as a test wants.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/arm/debug_target.h"

namespace kxtest {

class FakeTarget : public sim::DebugTarget {
 public:
  void add_region(std::uint32_t base, std::uint32_t size) { regions_[base].assign(size, 0); }

  std::uint32_t read_register(unsigned n) override { return regs.at(n); }
  void write_register(unsigned n, std::uint32_t value) override { regs.at(n) = value; }

  bool read_memory(std::uint32_t addr, std::uint8_t *out, std::size_t n) override {
    std::uint8_t *p = at(addr, n);
    if (!p) return false;
    std::memcpy(out, p, n);
    return true;
  }
  bool write_memory(std::uint32_t addr, const std::uint8_t *in, std::size_t n) override {
    std::uint8_t *p = at(addr, n);
    if (!p) return false;
    std::memcpy(p, in, n);
    return true;
  }
  void set_breakpoint(std::uint32_t addr, bool on) override {
    if (on)
      breakpoints.insert(addr);
    else
      breakpoints.erase(addr);
  }

  sim::StopReply step() override {
    if (steps >= end) return {sim::StopReply::kEnded};
    ++steps;
    advance();
    return {pc() == halt_at ? sim::StopReply::kHalted : sim::StopReply::kStep};
  }

  sim::StopReply resume(const std::function<bool()> &stop_requested) override {
    ++resumes;
    for (;;) {
      if (pc() == halt_at) return {sim::StopReply::kHalted};
      if (steps >= end) return {sim::StopReply::kEnded};
      advance();
      ++steps;
      if (breakpoints.count(pc())) return {sim::StopReply::kBreakpoint};
      if (stop_requested()) return {sim::StopReply::kInterrupted};
    }
  }

  // Its time is the count of steps.
  void end_at(sim::Time t) override { end = t; }

  std::uint32_t symbol(const char *name) override {
    const auto it = symbols.find(name);
    return it == symbols.end() ? 0 : it->second;
  }

  // Test access.
  std::uint32_t pc() const { return regs[15]; }
  std::uint32_t word(std::uint32_t addr) {
    std::uint32_t v = 0;
    read_memory(addr, reinterpret_cast<std::uint8_t *>(&v), 4);
    return v;
  }
  void set_word(std::uint32_t addr, std::uint32_t v) { write_memory(addr, reinterpret_cast<std::uint8_t *>(&v), 4); }
  void set_bytes(std::uint32_t addr, const void *data, std::size_t n) {
    write_memory(addr, static_cast<const std::uint8_t *>(data), n);
  }

  std::array<std::uint32_t, 56> regs{};
  std::set<std::uint32_t> breakpoints;
  std::map<std::string, std::uint32_t> symbols;
  std::uint32_t halt_at = 0xFFFFFFFF;
  std::uint32_t loop_start = 0, loop_end = 0xFFFFFFFF;
  std::atomic<unsigned> steps{0}, resumes{0};
  sim::Time end = sim::kNever;

 private:
  std::uint8_t *at(std::uint32_t addr, std::size_t n) {
    auto it = regions_.upper_bound(addr);
    if (it == regions_.begin()) return nullptr;
    --it;
    const std::uint64_t off = addr - it->first;
    if (off + n > it->second.size()) return nullptr;
    return it->second.data() + off;
  }
  void advance() {
    std::uint16_t half = 0;
    const bool wide = read_memory(pc(), reinterpret_cast<std::uint8_t *>(&half), 2) && (half >> 11) >= 0x1D;
    regs[15] = pc() + (wide ? 4 : 2);
    if (pc() >= loop_end) regs[15] = loop_start;
  }

  std::map<std::uint32_t, std::vector<std::uint8_t>> regions_;
};

}  // namespace kxtest
