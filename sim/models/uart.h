// A UART's transmit side: baud divisor from its clock source, line control,
// the transmit FIFO and the flag register. Each character is shifted out on
// the TX line bit by bit (start bit, data bits LSB first, optional parity,
// stop bits), one event per bit edge.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "sim/core/clock.h"
#include "sim/machine/machine.h"
#include "sim/models/register_block.h"

namespace sim {

class Uart : public Device {
 public:
  static constexpr unsigned kFifoDepth = 16;
  static constexpr unsigned kClocksPerBit = 16;  // baud clocks per bit at divisor 1

  // Its baud clock is the system clock, or the internal oscillator `piosc`
  // (clock source 5).
  Uart(Machine &machine, std::string name, std::uint32_t base, const Clock &system_clock, const Clock &piosc);

  // ---- wiring (set by the MCU) -------------------------------------------
  // Level of the TX line; idle high. Called on every change.
  std::function<void(bool high)> tx;

  // ---- Device --------------------------------------------------------------
  std::uint32_t read(std::uint32_t offset, unsigned size) override;
  void write(std::uint32_t offset, std::uint32_t value, unsigned size) override;
  void reset();

  bool tx_level() const { return line_; }
  unsigned fifo_count() const { return count_; }

 private:
  struct RegisterMap;

  void update();
  void start_next();
  void bit_edge();
  std::uint32_t baud_clock_hz() const;
  unsigned fifo_depth() const;

  Machine &machine_;
  RegisterBlock block_;
  const Clock &system_clock_;
  const Clock &piosc_;
  Event edge_;

  // Registers.
  std::uint32_t ibrd_ = 0, fbrd_ = 0, lcrh_ = 0, ctl_ = 0, cc_ = 0;

  // Transmit FIFO (a one-character holding register while FIFOs are off).
  std::array<std::uint8_t, kFifoDepth> fifo_{};
  unsigned head_ = 0, count_ = 0;  // head: oldest character

  // The character on the wire: its bits LSB first, timed from its start.
  bool shifting_ = false;
  std::uint32_t frame_ = 0;
  unsigned frame_bits_ = 0, bit_ = 0;
  Time frame_start_ = 0;
  std::uint32_t frame_div64_ = 0;  // divisor in 1/64 at the start of the character
  std::uint32_t frame_hz_ = 0;     // baud clock at the start of the character
  bool level_ = true;              // level the shifter puts on the line
  bool line_ = true;               // level last given to tx
  bool divisor_reported_ = false;
};

}  // namespace sim
