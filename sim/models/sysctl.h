// System control as both parts have it: the clock tree the other models run
// from (the system clock, the 16 MHz internal oscillator, and its quarter
// that is the core's SysTick reference), the main oscillator powering up and
// the PLL locking a while after they are asked to, the interrupt status of
// both, device identification, and the peripheral clock gates that the bus
// asks before every peripheral access. Each part's model adds its clock
// configuration registers and computes the system clock from them.
#pragma once

#include <cstdint>
#include <string>

#include "regs/memmap.h"
#include "regs/sysctl.h"
#include "sim/core/clock.h"
#include "sim/core/register_block.h"
#include "sim/core/scheduler.h"
#include "sim/machine/machine.h"
#include "sim/models/peripheral_clocks.h"

namespace sim {

class SysCtl : public Device {
 public:
  static constexpr std::uint32_t kSize = PERIPH_BLOCK_SIZE;
  static constexpr unsigned kGroups = PeripheralClocks::kGroups;
  // Revisions the models give in the device identification: a choice.
  static constexpr std::uint32_t kRevisionKx5810 = 0x0002, kRevisionKx4420 = 0x0101;
  // Peripherals both parts have, by group (the peripheral-present
  // registers). The UARTs and ADCs as the boards use them; the rest a choice.
  static constexpr PeripheralClocks::Banks kPresentOnBoth =
      PeripheralClocks::banks({}, {
                                      {SYSCTL_GROUP_WATCHDOG, 0x3},     // watchdogs
                                      {SYSCTL_GROUP_DMA, 0x1},          // DMA
                                      {SYSCTL_GROUP_HIBERNATION, 0x1},  // hibernation
                                      {SYSCTL_GROUP_UART, 0xFF},        // UARTs 0-7
                                      {SYSCTL_GROUP_SSI, 0xF},          // synchronous serial 0-3
                                      {SYSCTL_GROUP_USB, 0x1},          // USB
                                      {SYSCTL_GROUP_CAN, 0x3},          // CAN 0-1
                                      {SYSCTL_GROUP_ADC, 0x3},          // ADC 0-1
                                      {SYSCTL_GROUP_COMPARATOR, 0x1},   // analog comparators
                                      {SYSCTL_GROUP_EEPROM, 0x1},       // EEPROM
                                  });

  SysCtl(const SysCtl &) = delete;
  SysCtl &operator=(const SysCtl &) = delete;

  // The clock tree. Every other model is handed the clocks it runs from.
  const Clock &system_clock() const { return system_clock_; }
  const Clock &piosc() const { return piosc_; }            // the 16 MHz internal oscillator
  const Clock &piosc_div4() const { return piosc_div4_; }  // its quarter: the core's SysTick reference

  // The peripheral clock gates: the clock gate the bus asks.
  PeripheralClocks &clocks() { return clocks_; }
  const PeripheralClocks &clocks() const { return clocks_; }

  // State, for the board and for tests.
  bool mosc_running() const { return mosc_up_; }
  bool pll_locked() const { return pllstat_ & SYSCTL_PLLSTAT_LOCK; }

  // Test knobs.
  void set_crystal_hz(std::uint32_t hz) { crystal_hz_ = hz; }
  void set_crystal_missing(bool missing) { crystal_missing_ = missing; }  // oscillator never powers up
  void set_pll_never_locks(bool never) { pll_never_locks_ = never; }
  void set_never_ready(std::uint32_t peripheral) { clocks_.set_never_ready(peripheral); }
  // The system clock at hz, whatever the registers say, until a register
  // write gives it a new frequency.
  void force_system_clock(std::uint32_t hz) { system_clock_.set_hz(hz); }

  // Device
  std::uint32_t read(std::uint32_t offset, unsigned size) final;
  Time steady_until(std::uint32_t offset) const final;  // the ready bits rise with the time
  void write(std::uint32_t offset, std::uint32_t value, unsigned size) final;

  void reset();

 protected:
  // What a part's model tells the common part.
  struct Part {
    std::uint32_t did0;           // device identification
    std::uint32_t crystal_hz;     // the board's crystal on the main oscillator
    std::uint32_t max_hz;         // the part's fastest system clock
    std::uint32_t pll_lock_flag;  // the interrupt status flag the PLL's lock raises, or 0
    PeripheralClocks::Config gates;
  };

  SysCtl(Machine &machine, const Part &part);

  // What each part's model supplies.
  virtual std::uint32_t compute_clock() const = 0;  // from the registers; 0: no running source
  virtual std::string clock_settings() const = 0;   // its clock registers, for reports
  virtual bool pll_has_input() const = 0;
  virtual std::uint32_t interrupt_mask() const = 0;  // of the masked interrupt status
  // Its own registers: reports an unmodelled one. A write returns false when
  // it changed nothing.
  virtual std::uint32_t read_part(std::uint32_t offset) = 0;
  virtual bool write_part(std::uint32_t offset, std::uint32_t value) = 0;
  virtual void reset_part() = 0;

  // The clock tree's machinery, for the part's registers.
  const RegisterBlock &block() const { return block_; }
  std::uint32_t mosc_hz() const { return mosc_up_ ? crystal_hz_ : 0; }  // the main oscillator, 0 while off
  bool mosc_starting() const { return mosc_event_.armed(); }
  void start_mosc();
  void stop_mosc();
  void relock_pll();  // the PLL loses its lock and locks anew
  void stop_pll();

  Machine &machine_;
  std::uint32_t did0_;
  // Registers both parts have.
  std::uint32_t ris_ = 0, pllstat_ = 0;

 private:
  struct RegisterMap;

  void update();
  void mosc_powered_up();
  void pll_lock_done();

  Part part_;
  RegisterBlock block_;
  Clock system_clock_{"system clock", SYSCTL_PIOSC_HZ};
  Clock piosc_{"internal oscillator", SYSCTL_PIOSC_HZ};
  Clock piosc_div4_{"internal oscillator / 4", SYSCTL_PIOSC_DIV4_HZ};
  Event mosc_event_;
  Event pll_event_;
  PeripheralClocks clocks_;

  bool mosc_up_ = false;
  std::string clock_problem_;  // last reported, so a state is reported once

  // Board and knobs.
  std::uint32_t crystal_hz_;
  bool crystal_missing_ = false;
  bool pll_never_locks_ = false;
};

}  // namespace sim
