// A general-purpose timer: one 32-bit down-counter or two 16-bit subtimers
// A and B, one-shot or periodic, with a PWM output, time-out interrupts and
// a trigger output to the ADC. The counts are computed from virtual time;
// the only events are time-outs and PWM edges. A timer whose events would
// change nothing anyone sees but its PWM outputs (periodic, time-out flags
// already set, no ADC trigger) hands the outputs to their pins as pulses
// when nothing needs their edges, and then has no events at all.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "sim/core/clock.h"
#include "sim/core/pulse_source.h"
#include "sim/core/register_block.h"
#include "sim/machine/machine.h"

namespace sim {

class Timer : public Device {
 public:
  static constexpr unsigned kA = 0, kB = 1;

  // Counts the system clock `clock`.
  Timer(Machine &machine, std::string name, std::uint32_t base, const Clock &clock);

  // ---- wiring (set by the MCU) -------------------------------------------
  // PWM output of subtimer A or B; called on every change.
  std::function<void(unsigned sub, bool high)> output;
  // The PWM output of subtimer A or B as pulses its pin computes from
  // `source` from now on. True: the pin takes them (until the next call of
  // output, or source.drive_edge_by_edge); false: output is called at
  // every change.
  std::function<bool(unsigned sub, PulseSource &source)> output_pulses;
  // Time-out interrupt line of subtimer A or B; called on every change.
  std::function<void(unsigned sub, bool high)> irq;
  // A time-out of a subtimer whose trigger output and ADC event are enabled.
  std::function<void(unsigned sub)> adc_trigger;

  // ---- Device --------------------------------------------------------------
  std::uint32_t read(std::uint32_t offset, unsigned size) override;
  std::uint32_t peek(std::uint32_t offset) override;       // without the catch-up
  Time steady_until(std::uint32_t offset) const override;  // the counts move with the time
  void write(std::uint32_t offset, std::uint32_t value, unsigned size) override;
  void reset();

  bool output_level(unsigned sub) const;
  // No events armed: the outputs go out as pulses, the periods are counted
  // from the time when someone asks.
  bool free_running() const { return free_; }

 private:
  struct RegisterMap;
  struct Sub {
    explicit Sub(std::function<void()> fire) : event(std::move(fire)) {}
    bool running = false;
    std::uint64_t period_start = 0;  // cycle of the last reload
    std::uint32_t reload = 0;        // value the current period counts down from
    std::uint32_t frozen = 0;        // count while stopped
    std::uint64_t next = 0;          // cycle the event is armed for
    bool out = false;                // output level last given out
    bool line = false;               // interrupt line last given out
    bool carried = false;            // the pin takes the output as pulses
    Event event;
  };
  // A subtimer's PWM output as its pin sees it while it carries the pulses.
  class Pulses : public PulseSource {
   public:
    Pulses(Timer &timer, unsigned n) : timer_(timer), n_(n) {}
    bool pulse_level() const override;
    Time next_pulse_edge() const override;
    void drive_edge_by_edge() override;

   private:
    Timer &timer_;
    unsigned n_;
  };

  void update();
  bool quiet(unsigned n) const;
  void run_free();
  void catch_up();
  void pulses_cut();
  std::uint64_t phase(unsigned n, std::uint64_t cycle) const;
  void arm(unsigned n, std::uint64_t now);
  void fire(unsigned n);
  void start(unsigned n);
  void stop(unsigned n);
  void clock_changed();

  void take_rate();  // of the clock, after a change
  std::uint64_t cycles_now() const;
  Time time_of(std::uint64_t cycle) const;
  std::uint32_t width_mask() const;
  std::uint32_t load(unsigned n) const;
  std::uint32_t match(unsigned n) const;
  std::uint32_t mode(unsigned n) const;
  bool pwm(unsigned n) const;
  bool counts(unsigned n) const;
  std::uint32_t count(unsigned n, std::uint64_t cycle) const;
  std::uint32_t count_now(unsigned n) const;  // as count() after the catch-up
  std::uint32_t register_value(std::uint32_t offset) const;
  bool pwm_high(unsigned n, std::uint64_t cycle) const;

  Machine &machine_;
  RegisterBlock block_;
  const Clock &clock_;

  // Registers.
  std::uint32_t cfg_ = 0, tamr_ = 0, tbmr_ = 0, ctl_ = 0, imr_ = 0, ris_ = 0, tailr_ = 0, tbilr_ = 0, tamatchr_ = 0,
                tbmatchr_ = 0, adcev_ = 0;

  // System clock cycles counted since reset, as of base_time_, at hz_.
  std::uint64_t base_cycles_ = 0;
  Time base_time_ = 0;
  std::uint32_t hz_ = 0;
  Time cycle_units_ = 0;  // time units in one cycle at hz_ when a whole number, else 0

  std::array<Sub, 2> sub_;
  std::array<Pulses, 2> pulses_;
  bool free_ = false;
};

}  // namespace sim
