// A part or a whole board per test, pin and console recorders, and helpers to
// read recorded traces and diagnostics.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "regs/memmap.h"
#include "seam/image.h"
#include "sim/boards/kx4420_eval.h"
#include "sim/boards/kx5810_eval.h"
#include "sim/machine/host_core.h"
#include "sim/machine/machine.h"
#include "sim/mcu/kx4420.h"
#include "sim/mcu/kx5810.h"
#include "tests/support/bus_trace.h"
#include "tests/support/registers.h"

namespace kxtest {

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
    if (a.addr - ROM_BASE >= ROM_SIZE) out.push_back(a);
  return out;
}

inline bool mentions(const std::vector<std::string> &diagnostics, const std::string &text) {
  for (const auto &d : diagnostics)
    if (d.find(text) != std::string::npos) return true;
  return false;
}

// Level changes the board reports: of every pin, or of the one pin named.
class PinLog : public sim::Listener {
 public:
  explicit PinLog(sim::Machine &m, std::string pin = {}) : m_(m), pin_(std::move(pin)) { m_.add_listener(*this); }
  ~PinLog() override { m_.remove_listener(*this); }
  void pin_changed(sim::Time t, std::string_view pin, int level) override {
    if (!pin_.empty() && pin != pin_) return;
    changes.emplace_back(pin, level);
    edges.emplace_back(t, level);
  }
  bool watches_pin(std::string_view pin) const override { return pin_.empty() || pin == pin_; }
  std::vector<std::pair<std::string, int>> changes;  // pin and level
  std::vector<std::pair<sim::Time, int>> edges;      // time and level

 private:
  sim::Machine &m_;
  std::string pin_;
};

// Bytes the serial terminal decoded on UART0.
class UartLog : public sim::Listener {
 public:
  explicit UartLog(sim::Machine &m) : m_(m) { m_.add_listener(*this); }
  ~UartLog() override { m_.remove_listener(*this); }
  void uart_byte(sim::Time t, int port, std::uint8_t byte) override {
    if (port == 0) {
      bytes.push_back(static_cast<char>(byte));
      times.push_back(t);
    }
  }
  bool watches_pin(std::string_view) const override { return false; }
  std::string bytes;
  std::vector<sim::Time> times;

 private:
  sim::Machine &m_;
};

// The ROM's routines of the image side, in a part or a board built by a test.
template <class T>
T &with_rom(T &part_or_board) {
  part_or_board.install_rom(kx_rom_routines, kx_rom_routine_count);
  return part_or_board;
}

// Clock on, and past the short delay until the block answers.
inline void enable(sim::HostCore &core, std::uint32_t peripheral) {
  clock_on(peripheral);
  core.advance(sim::from_us(1));
}

// What an outside part puts on a pin of a port: a level, or nothing (the
// pin left to its pad). The one place tests reach into a port's wiring.
template <class Part>
void outside_level(Part &mcu, char port, unsigned pin, std::optional<bool> level) {
  mcu.gpio(port).set_external(pin, level);
}

// A bare microcontroller.
template <class Part>
class OnPart {
 public:
  Part mcu;
  sim::Machine &m = with_rom(mcu).machine();
  sim::HostCore core{m};  // the test's code is the firmware

  void enable(std::uint32_t peripheral) { kxtest::enable(core, peripheral); }
  void outside(char port, unsigned pin, std::optional<bool> level) { outside_level(mcu, port, pin, level); }
  // Processor cycles at the current clock in a span of virtual time.
  std::uint64_t cycles(sim::Time t) const { return sim::time_to_cycles(t, m.cpu_hz()); }
  sim::Time cycle_time(std::uint64_t n) const { return sim::cycles_to_time(n, m.cpu_hz()); }
};

// A whole board around its microcontroller.
template <class Eval, class Part>
class OnBoard {
 public:
  Eval board;
  Part &mcu = with_rom(board).mcu();
  sim::Machine &m = board.machine();
  sim::HostCore core{m};  // the test's code is the firmware

  void enable(std::uint32_t peripheral) { kxtest::enable(core, peripheral); }
};

using Mcu = OnPart<sim::Kx5810>;

class McuTest : public ::testing::Test, public Mcu {
 protected:
  // Clock on for GPIO ports A-Q, and past the delay until they answer.
  void enable_gpio() {
    for (std::uint32_t i = 0; i < sim::Kx5810::kGpioPorts; ++i) clock_on(SYSCTL_PERIPH_GPIOA + i);
    core.advance(sim::from_us(1));
  }
};

class Kx4420Test : public ::testing::Test, public OnPart<sim::Kx4420> {};
class BoardTest : public ::testing::Test, public OnBoard<sim::Kx5810Eval, sim::Kx5810> {};
class RgbBoardTest : public ::testing::Test, public OnBoard<sim::Kx4420Eval, sim::Kx4420> {};

}  // namespace kxtest
