// The ADC: four sample sequencers sharing one 12-bit converter. A trigger
// (processor or timer) makes a sequencer pending; the converter runs the
// pending sequencer of the most urgent priority, one step per conversion
// time, into that sequencer's FIFO or a digital comparator.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "sim/core/register_block.h"
#include "sim/machine/machine.h"

namespace sim {

class Adc : public Device {
 public:
  static constexpr unsigned kSequencers = 4;
  static constexpr std::array<unsigned, kSequencers> kDepth = {8, 4, 4, 1};  // steps = FIFO entries
  static constexpr unsigned kComparators = 8;
  static constexpr unsigned kMaxCode = 4095;
  static constexpr double kReferenceVolts = 3.3;
  // One sample takes 1 us (1 Msps): a choice, whatever the system clock.
  static constexpr Time kConversionTime = from_us(1);
  // The temperature sensor reads as at 25 degrees C: a choice.
  static constexpr double kTemperatureSensorVolts = 1.633;

  Adc(Machine &machine, std::string name, std::uint32_t base);

  // ---- wiring (set by the MCU) -------------------------------------------
  // Voltage at analog input `channel`: 0 when no pin in analog mode
  // carries it. Asked at every conversion, so a plain value.
  std::function<double(unsigned channel)> analog_input;
  // Interrupt line of sequencer n.
  std::function<void(unsigned seq, bool high)> irq;
  // The general-purpose timer's ADC trigger: starts every enabled
  // sequencer whose trigger code is the timer's.
  void timer_trigger();

  // ---- Device --------------------------------------------------------------
  std::uint32_t read(std::uint32_t offset, unsigned size) override;
  std::uint32_t peek(std::uint32_t offset) override;       // a FIFO shows its oldest result and keeps it
  Time steady_until(std::uint32_t offset) const override;  // a FIFO read takes the oldest result
  void write(std::uint32_t offset, std::uint32_t value, unsigned size) override;
  void reset();

  // Code of a voltage on a single-ended input.
  static std::uint32_t code_of(double volts);
  bool busy() const { return active_ >= 0; }

 private:
  struct RegisterMap;  // the register tables, in adc.cpp
  struct Fifo {
    std::array<std::uint32_t, 8> data{};
    unsigned head = 0, tail = 0, count = 0;  // head: next write, tail: next read
  };
  struct Sequencer {
    std::uint32_t mux = 0, ctl = 0, op = 0, dc = 0, emux = 0, tsh = 0;
    Fifo fifo;
  };

  void update();
  void give_lines(std::uint32_t lines);
  void processor_trigger(unsigned n);
  void start_next();
  std::uint32_t sample(unsigned n, unsigned step);
  void compare(unsigned k, std::uint32_t code);
  void conversion_done();
  // Out of line: the FIFO's reads need no saved registers.
  [[gnu::cold, gnu::noinline]] std::uint32_t narrow_read(std::uint32_t offset, unsigned size);
  [[gnu::noinline]] std::uint32_t block_read(std::uint32_t offset);
  [[gnu::noinline]] std::uint32_t seq_read(unsigned n, std::uint32_t offset);
  std::uint32_t fifo_status(unsigned n) const;
  std::uint32_t fifo_pop(unsigned n, std::uint32_t offset);
  [[gnu::cold, gnu::noinline]] std::uint32_t underflow(unsigned n, std::uint32_t offset);
  void seq_write(unsigned n, std::uint32_t offset, std::uint32_t value);

  Machine &machine_;
  RegisterBlock block_;
  Event conversion_;

  // Registers of the block.
  std::uint32_t actss_ = 0, ris_ = 0, im_ = 0, ostat_ = 0, emux_ = 0, ustat_ = 0, tssel_ = 0, sspri_ = 0, spc_ = 0,
                sac_ = 0, dcisc_ = 0, ctl_ = 0;
  std::array<Sequencer, kSequencers> seq_;
  std::array<std::uint32_t, kComparators> dcctl_{}, dccmp_{};

  // Converter state.
  unsigned pending_ = 0;          // bit n: sequencer n triggered, waiting for the converter
  unsigned timer_triggered_ = 0;  // bit n: sequencer n's trigger (EMUX) is the timer
  int active_ = -1;               // sequencer being converted
  unsigned step_ = 0;             // its step in conversion
  std::uint32_t lines_ = 0;       // the interrupt lines, bit n sequencer n's
};

}  // namespace sim
