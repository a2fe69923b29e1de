// A UART's transmit side: baud divisor from its clock source, line control,
// the transmit FIFO and the flag register. Each character goes out on the
// TX line as a frame (start bit, data bits LSB first, optional parity, stop
// bits). A line that takes the frame whole costs one event, at its end;
// otherwise the character is shifted out bit by bit, one event per edge.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "sim/core/clock.h"
#include "sim/core/register_block.h"
#include "sim/core/serial_frame.h"
#include "sim/machine/machine.h"

namespace sim {

class Uart : public Device, public SerialTransmitter {
 public:
  static constexpr unsigned kFifoDepth = 16;
  static constexpr unsigned kClocksPerBit = 16;  // baud clocks per bit at divisor 1

  // Its baud clock is the system clock, or the internal oscillator `piosc`
  // (clock source 5).
  Uart(Machine &machine, std::string name, std::uint32_t base, const Clock &system_clock, const Clock &piosc);

  // ---- wiring (set by the MCU) -------------------------------------------
  // Level of the TX line; idle high. Called on every change the UART
  // drives level by level.
  std::function<void(bool high)> tx;
  // A whole character on the TX line. True: the line carries it without
  // needing its edges (if it needs them later it says so through
  // drive_bit_by_bit); false: the UART drives its levels through tx.
  std::function<bool(const SerialFrame &, SerialTransmitter &)> tx_frame;

  // ---- Device --------------------------------------------------------------
  std::uint32_t read(std::uint32_t offset, unsigned size) override;
  void write(std::uint32_t offset, std::uint32_t value, unsigned size) override;
  void reset();

  // SerialTransmitter: the rest of the character on the wire, level by level.
  void drive_bit_by_bit() override;

  bool tx_level() const;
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

  // The character on the wire, timed from its start with the divisor and
  // baud clock it started with.
  bool shifting_ = false;
  SerialFrame frame_;
  unsigned bit_ = 0;    // bit on the line while shifting bit by bit
  bool whole_ = false;  // the line took the character whole: its end is the one event
  bool level_ = true;   // level the shifter puts on the line
  bool line_ = true;    // level last given to tx; while whole_, where the frame leaves the line
  bool divisor_reported_ = false;
};

}  // namespace sim
