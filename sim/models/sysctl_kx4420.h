// System control of the KX4420: the system control both parts have, with
// the interrupt mask and the two clock configuration registers, which hold
// the main oscillator's enable, the PLL's power and input, and the dividers.
#pragma once

#include <cstdint>
#include <string>

#include "sim/machine/machine.h"
#include "sim/models/sysctl.h"

namespace sim {

class SysCtlKx4420 : public SysCtl {
 public:
  explicit SysCtlKx4420(Machine &machine);

 private:
  struct RegisterMap;

  std::uint32_t compute_clock() const override;
  std::string clock_settings() const override;
  bool pll_has_input() const override { return pll_hz() != 0; }
  std::uint32_t interrupt_mask() const override { return imc_; }
  std::uint32_t read_part(std::uint32_t offset) override;
  bool write_part(std::uint32_t offset, std::uint32_t value) override;
  void reset_part() override;

  bool use_rcc2() const;
  unsigned source() const;  // oscillator source in RCC2's coding
  bool bypass() const;
  bool pll_powered() const;
  std::uint32_t oscillator_hz(unsigned src) const;
  std::uint32_t pll_hz() const;  // the 400 MHz output for the input and crystal code
  void mosc_check();
  void pll_check();

  // Registers.
  std::uint32_t imc_ = 0, rcc_ = 0, rcc2_ = 0;

  std::uint32_t pll_settings_ = 0;  // power, input and crystal code the PLL locks to
};

}  // namespace sim
