// What the runner writes: the trace (JSON Lines), the raw console bytes,
// a VCD waveform of the pins and inputs, and the view for a person at a
// terminal. Every writer streams through an OutputFile: a fixed buffer,
// whatever the length of the run.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/machine/machine.h"
#include "sim/trace/json_events.h"

namespace sim::runner {

// A file descriptor written through a fixed buffer. The first write error
// is kept (later writes are dropped) so that the run can stop and say why.
class OutputFile {
 public:
  // name: what messages call it ("--trace file 'x.jsonl'"); owned: closed
  // here.
  OutputFile(int fd, std::string name, bool owned = true);
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  void put(char c) {
    if (used_ == buffer_.size()) flush();
    buffer_[used_++] = c;
  }
  void write(std::string_view text);
  [[gnu::format(printf, 2, 3)]] void format(const char *fmt, ...);
  // Hands the buffer to the kernel; false once a write has failed.
  bool flush();
  // Flushes and closes; false if anything written was lost.
  bool close();

  bool failed() const { return error_ != 0; }
  // "cannot write --vcd file 'x.vcd': No space left on device"
  std::string problem() const;
  const std::string &name() const { return name_; }

 private:
  int fd_;
  std::string name_;
  bool owned_;
  int error_ = 0;
  std::size_t used_ = 0;
  std::array<char, 64 * 1024> buffer_;
};

// The output files of a run, by option. They are all opened (created where
// missing) before any existing one is truncated, so that a bad path, or one
// file named by two options, leaves every file as it was.
struct OutputRequest {
  std::string option;  // "--trace"
  std::string path;
};
std::optional<std::vector<std::unique_ptr<OutputFile>>> open_outputs(const std::vector<OutputRequest> &requests,
                                                                     std::string &error);

// The trace: every event as a JSON line.
class TraceWriter : public JsonEvents {
 public:
  explicit TraceWriter(OutputFile &out) : out_(out) {}

 private:
  void line(std::string_view json) override {
    out_.write(json);
    out_.put('\n');
  }
  OutputFile &out_;
};

class ConsoleWriter : public Listener {
 public:
  explicit ConsoleWriter(OutputFile &out) : out_(out) {}
  void uart_byte(Time, int port, std::uint8_t byte) override;
  bool watches_pin(std::string_view) const override { return false; }

 private:
  OutputFile &out_;
};

// The waveform: every pin of the part, each button's contact and each
// analog input, declared in the header with its value at time 0 (a pin no
// one drives is 'z'), then the changes as they happen. Changes at time 0
// (the inputs set before the run) become values at time 0. An input that
// carries a varying signal shows the volts sampled at each conversion.
class VcdWriter : public Listener {
 public:
  VcdWriter(OutputFile &out, const std::vector<std::string> &pins, const std::vector<std::string> &buttons,
            unsigned analog_inputs);
  void pin_changed(Time t, std::string_view pin, int level) override;
  void contact(Time t, std::string_view button, int closed) override;
  void analog_input(Time t, unsigned input, double volts) override;
  void analog_sample(Time t, unsigned input, double volts) override { analog_input(t, input, volts); }
  void finish(Time end);

 private:
  struct Signal {
    std::string name, code;
    bool real;
    std::string value;  // "0", "1", "z", or a real's digits
  };
  void change(Time t, std::size_t signal, std::string value);
  void start();
  void write_value(const Signal &s);

  OutputFile &out_;
  std::vector<Signal> signals_;
  std::map<std::string, std::size_t, std::less<>> by_name_;
  std::size_t first_analog_ = 0;
  bool started_ = false;  // header and time 0 written
  std::uint64_t last_ns_ = 0;
};

// Console text as a serial terminal shows it, and a stamped line with every
// LED whenever they change; changes within a few microseconds (one driver
// call after another) share a line. On a terminal a carriage return goes
// through, so a line redrawn in place stays in place; elsewhere each redraw
// becomes a line of its own.
class PersonView : public Listener {
 public:
  PersonView(OutputFile &out, std::vector<std::string> led_pins, std::vector<std::string> led_names, bool terminal)
      : out_(out),
        leds_(std::move(led_pins)),
        names_(std::move(led_names)),
        lit_(leds_.size(), 0),
        terminal_(terminal) {}
  void pin_changed(Time t, std::string_view pin, int level) override;
  void uart_byte(Time t, int port, std::uint8_t byte) override;
  void stopped(Time t, std::string_view where) override;
  void diagnostic(Time t, std::string_view text) override;
  bool watches_pin(std::string_view pin) const override;  // the LEDs'
  // Virtual time has reached `now` with nothing more to show before it:
  // the pending LED line goes out once its moment is over, and all of it
  // reaches the screen.
  void idle(Time now);
  // The board stopped (a debugger holds it): all it did before
  // shows, the LED line that is still gathering changes too.
  void stopped_here();
  // A line of the runner's own (the keys), between the board's lines.
  void note(std::string_view text);
  // The end: the last LED line, and the console's last line ended.
  void finish();

 private:
  static constexpr Time kSameMoment = from_us(20);
  void line_start();
  void flush_leds();
  void flush_leds_before(Time t);
  OutputFile &out_;
  std::vector<std::string> leds_, names_;
  std::vector<int> lit_;
  bool terminal_;
  bool leds_pending_ = false;
  Time leds_changed_ = 0;
  bool at_line_start_ = true;
  bool redraw_pending_ = false;  // a carriage return, not yet known to be a line end
};

std::string format_time(Time t);  // "   1.250000 s"

}  // namespace sim::runner
