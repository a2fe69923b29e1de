// What a board puts on an analog input: a steady voltage, a generated
// waveform or a recorded capture, as a function of the time since it was
// applied. One parser reads the SIGNAL for the command line, the scenario
// steps and the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class AnalogSignal {
 public:
  enum class Shape { kConstant, kSine, kSquare, kTriangle, kRamp, kNoise, kRecorded };

  // A steady voltage (the default: 0 V).
  static AnalogSignal constant(double volts);

  Shape shape() const { return shape_; }
  bool steady() const { return shape_ == Shape::kConstant; }
  // The volts of a steady signal.
  double volts() const { return a_; }
  // Volts `ns` nanoseconds after the signal was applied, before the pin
  // clips them to its range.
  double at(std::uint64_t ns) const;
  // As it was written: what the trace records.
  const std::string &description() const { return description_; }

 private:
  friend std::optional<AnalogSignal> parse_analog_signal(const std::string &, std::string &, bool);
  struct Sample {
    std::uint64_t ns;  // since the capture's first row
    double volts;
  };
  double recorded_at(std::uint64_t ns) const;

  Shape shape_ = Shape::kConstant;
  std::string description_ = "0";
  // The shape's numbers, in the order its SIGNAL gives them: offset,
  // amplitude, frequency (Hz), phase (degrees) for a sine; low, high,
  // frequency, duty (0-1) for a square; low, high, frequency for a
  // triangle; from, to, duration (s) for a ramp; mean, sd for noise.
  double a_ = 0, b_ = 0, c_ = 0, d_ = 0;
  std::uint64_t seed_ = 0;
  std::vector<Sample> samples_;  // a capture, times rising
  bool linear_ = false;          // a capture interpolated between its rows
  std::uint64_t period_ns_ = 0;  // a repeated capture's length; 0 holds the last row
};

// Reads a SIGNAL: "1.2" (volts, 0 to 3.3), "sine:OFFSET,AMPLITUDE,FREQ[,PHASE]",
// "square:LOW,HIGH,FREQ[,DUTY]", "triangle:LOW,HIGH,FREQ",
// "ramp:FROM,TO,DURATION", "noise:MEAN,SD[,SEED]" or, where files may be
// read, "file:PATH[:linear][:repeat]". On a problem returns nothing and sets
// `why` to one line.
std::optional<AnalogSignal> parse_analog_signal(const std::string &description, std::string &why, bool files = true);

}  // namespace sim
