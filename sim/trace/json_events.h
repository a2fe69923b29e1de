// The events of a run as JSON, one object a line: {"t":NS,"ev":...}. The
// trace file and the page's event stream both carry this shape; a sink
// says where each line goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sim/machine/machine.h"

namespace sim {

class JsonEvents : public Listener {
 public:
  void pin_changed(Time t, std::string_view pin, int level) override;
  void uart_byte(Time t, int port, std::uint8_t byte) override;
  void stopped(Time t, std::string_view where) override;
  void diagnostic(Time t, std::string_view text) override;
  void button(Time t, std::string_view button, int pressed) override;
  void analog_input(Time t, unsigned input, double volts) override;
  void analog_signal(Time t, unsigned input, std::string_view description) override;
  // The last line of a run.
  void end(Time t);

 protected:
  // One event, without its line end.
  virtual void line(std::string_view json) = 0;

 private:
  void start(Time t, const char *ev);
  void string(std::string_view s);
  void number(long long v);
  void finish();
  std::string line_;  // reused: no allocation per event once it has grown
};

// s as a JSON string, quoted and escaped, at the end of out.
void append_json_string(std::string &out, std::string_view s);

// The shortest digits that read back as the same double: "1.2", not "1.200000".
std::string shortest(double v);

}  // namespace sim
