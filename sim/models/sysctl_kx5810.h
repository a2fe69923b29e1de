// System control of the KX5810: the system control both parts have, with
// the main oscillator control, the run-mode clock configuration, the PLL's
// two frequency registers and the memory timing.
#pragma once

#include <cstdint>
#include <string>

#include "sim/machine/machine.h"
#include "sim/models/sysctl.h"

namespace sim {

class SysCtlKx5810 : public SysCtl {
 public:
  explicit SysCtlKx5810(Machine &machine);

  // The memory timing last applied, for tests.
  std::uint32_t memory_timing() const { return memtim_applied_; }

  // Test knob: DID0 reads as a KX4420's.
  void set_identity_kx4420(bool on);

 private:
  struct RegisterMap;

  std::uint32_t compute_clock() const override;
  std::string clock_settings() const override;
  bool pll_has_input() const override { return pll_input_hz() != 0; }
  std::uint32_t interrupt_mask() const override;
  std::uint32_t read_part(std::uint32_t offset) override;
  bool write_part(std::uint32_t offset, std::uint32_t value) override;
  void reset_part() override;

  bool mosc_requested() const;
  std::uint32_t oscillator_hz(unsigned source) const;
  std::uint32_t pll_input_hz() const;
  void pll_restart();

  // Registers.
  std::uint32_t moscctl_ = 0, rsclkcfg_ = 0, memtim0_ = 0, pllfreq0_ = 0, pllfreq1_ = 0;

  // Settings in use.
  std::uint32_t pll_freq0_latched_ = 0, pll_freq1_latched_ = 0;  // the PLL runs with these
  std::uint32_t memtim_applied_ = 0;
};

}  // namespace sim
