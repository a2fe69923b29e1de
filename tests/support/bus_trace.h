// Recorded bus transactions, compared as the driver made them: direction,
// address and value, in order.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "sim/machine/machine.h"

namespace kxtest {

struct Access {
  bool write;
  std::uint32_t addr;
  std::uint32_t value;
  bool operator==(const Access &) const = default;
};

inline Access R(std::uint32_t addr, std::uint32_t value) { return {false, addr, value}; }
inline Access W(std::uint32_t addr, std::uint32_t value) { return {true, addr, value}; }

inline std::ostream &operator<<(std::ostream &os, const Access &a) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s 0x%08X = 0x%08X", a.write ? "W" : "R", a.addr, a.value);
  return os << buf;
}

// Records every processor access on the machine's bus while it lives.
class BusTrace {
 public:
  explicit BusTrace(sim::Machine &m) : bus_(m.bus()) { bus_.recorder = &log_; }
  ~BusTrace() { bus_.recorder = nullptr; }
  std::vector<Access> accesses() const {
    std::vector<Access> out;
    for (const auto &t : log_) out.push_back({t.write, t.addr, t.value});
    return out;
  }
  std::vector<Access> writes() const {
    std::vector<Access> out;
    for (const auto &t : log_)
      if (t.write) out.push_back({true, t.addr, t.value});
    return out;
  }
  const std::vector<sim::Transaction> &raw() const { return log_; }
  void clear() { log_.clear(); }

 private:
  sim::Bus &bus_;
  std::vector<sim::Transaction> log_;
};

}  // namespace kxtest
