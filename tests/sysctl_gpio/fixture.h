// A KX5810 (or the whole main board) per test, a bus recorder, and helpers
// to read recorded traces.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "driverlib/sysctl.h"
#include "sim/boards/kx5810_eval.h"
#include "sim/mcu/kx5810.h"
#include "tests/support/bus_trace.h"

namespace kxtest {

// System control
constexpr std::uint32_t DID0 = 0x400FE000;
constexpr std::uint32_t RIS = 0x400FE050;
constexpr std::uint32_t GPIOHBCTL = 0x400FE06C;
constexpr std::uint32_t MOSCCTL = 0x400FE07C;
constexpr std::uint32_t RSCLKCFG = 0x400FE0B0;
constexpr std::uint32_t MEMTIM0 = 0x400FE0C0;
constexpr std::uint32_t PLLFREQ0 = 0x400FE160;
constexpr std::uint32_t PLLFREQ1 = 0x400FE164;
constexpr std::uint32_t PLLSTAT = 0x400FE168;
constexpr std::uint32_t RCGCGPIO = 0x400FE608;
constexpr std::uint32_t KX5810_DID0 = 0x100A0002;  // what the model reads
constexpr std::uint32_t KX4420_DID0 = 0x10050101;  // with the KX4420 knob

// Ports
constexpr std::uint32_t PORTA = 0x40004000, PORTD = 0x40007000, PORTE = 0x40024000, PORTF = 0x40025000,
                        PORTJ = 0x4003D000, PORTN = 0x40064000;
constexpr std::uint32_t PORTA_AHB = 0x40058000;

// Accesses as the trace shows them, with runs of identical reads of the
// given poll registers folded into one.
inline std::vector<Access> folded(const std::vector<Access> &in, std::initializer_list<std::uint32_t> polled) {
  std::vector<Access> out;
  for (const Access &a : in) {
    bool poll = false;
    for (std::uint32_t p : polled) poll = poll || (!a.write && a.addr == p);
    if (poll && !out.empty() && out.back() == a) continue;
    out.push_back(a);
  }
  return out;
}

inline std::size_t reads_of(const std::vector<Access> &in, std::uint32_t addr) {
  std::size_t n = 0;
  for (const Access &a : in) n += !a.write && a.addr == addr;
  return n;
}

// Accesses outside the ROM's routine tables.
inline std::vector<Access> without_rom(const std::vector<Access> &in) {
  std::vector<Access> out;
  for (const Access &a : in)
    if (a.addr - 0x01000000u >= 0x00010000u) out.push_back(a);
  return out;
}

inline bool mentions(const std::vector<std::string> &diagnostics, const std::string &text) {
  for (const auto &d : diagnostics)
    if (d.find(text) != std::string::npos) return true;
  return false;
}

// Every pin change the board reports.
class PinLog : public sim::Listener {
 public:
  explicit PinLog(sim::Machine &m) : m_(m) { m_.add_listener(*this); }
  ~PinLog() override { m_.remove_listener(*this); }
  void pin_changed(sim::Time, std::string_view pin, int level) override { changes.emplace_back(pin, level); }
  std::vector<std::pair<std::string, int>> changes;

 private:
  sim::Machine &m_;
};

// A bare microcontroller.
class McuTest : public ::testing::Test {
 protected:
  sim::Kx5810 mcu;
  sim::Machine &m = mcu.machine();
  // Clock on for GPIO ports A-Q, and past the delay until they answer.
  void enable_gpio() {
    for (std::uint32_t i = 0; i < sim::Kx5810::kGpioPorts; ++i) SysCtlPeripheralEnable(0xF0000800 + i);
    m.advance(sim::from_us(1));
  }
};

// The main board.
class BoardTest : public ::testing::Test {
 protected:
  sim::Kx5810Eval board;
  sim::Kx5810 &mcu = board.mcu();
  sim::Machine &m = board.machine();
};

}  // namespace kxtest
