// A KX5810 per test, with helpers to clock peripherals and to watch pins.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driverlib/sysctl.h"
#include "sim/core/machine.h"
#include "sim/mcu/kx5810.h"

namespace kxtest {

constexpr std::uint32_t kTimer0 = 0x40030000;
constexpr std::uint32_t kUart0 = 0x4000C000;
constexpr std::uint32_t kPeriphTimer0 = 0xF0000400;
constexpr std::uint32_t kPeriphUart0 = 0xF0001800;
constexpr std::uint32_t kPeriphGpioA = 0xF0000800;
constexpr std::uint32_t kPeriphGpioL = 0xF000080A;

// Level changes of one pin, as the board reports them.
class PinLog : public sim::Listener {
 public:
  PinLog(sim::Machine &m, std::string pin) : m_(m), pin_(std::move(pin)) { m_.add_listener(*this); }
  ~PinLog() override { m_.remove_listener(*this); }
  void pin_changed(sim::Time t, std::string_view pin, int level) override {
    if (pin == pin_) edges.push_back({t, level});
  }
  std::vector<std::pair<sim::Time, int>> edges;

 private:
  sim::Machine &m_;
  std::string pin_;
};

// Bytes the serial terminal decoded.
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
  std::string bytes;
  std::vector<sim::Time> times;

 private:
  sim::Machine &m_;
};

class Mcu {
 public:
  sim::Kx5810 mcu;
  sim::Machine &m = mcu.machine();

  // Clock on, and past the short delay until the block answers.
  void enable(std::uint32_t peripheral) {
    SysCtlPeripheralEnable(peripheral);
    m.advance(sim::from_us(1));
  }
  // Processor cycles at the current clock in a span of virtual time.
  std::uint64_t cycles(sim::Time t) const { return sim::time_to_cycles(t, m.cpu_hz()); }
  sim::Time cycle_time(std::uint64_t n) const { return sim::cycles_to_time(n, m.cpu_hz()); }
};

}  // namespace kxtest
