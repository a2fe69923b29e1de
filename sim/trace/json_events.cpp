/*
 * Turns each event into one JSON object and hands it to the sink's line(). An event method calls
 * start(), which replaces line_, appends its own members with their leading commas, and ends with
 * finish(), which closes the object. They share line_, so a sink that needs the text after line()
 * returns must copy it.
 */
#include "sim/trace/json_events.h"

#include <charconv>
#include <cstdio>

namespace sim {

std::string shortest(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

void JsonEvents::start(Time t, const char *ev) {
  char head[64];
  // ev goes in unescaped and must be short: with a 20-digit time the fixed text leaves 30
  // characters for it. snprintf returns the untruncated length, which assign() below trusts.
  const int n =
      std::snprintf(head, sizeof head, "{\"t\":%llu,\"ev\":\"%s\"", static_cast<unsigned long long>(to_ns(t)), ev);
  line_.assign(head, static_cast<std::size_t>(n));
}

void append_json_string(std::string &out, std::string_view s) {
  out += '"';
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void JsonEvents::string(std::string_view s) { append_json_string(line_, s); }

void JsonEvents::number(long long v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  line_.append(buf, r.ptr);
}

void JsonEvents::finish() {
  line_ += '}';
  line(line_);
}

void JsonEvents::pin_changed(Time t, std::string_view pin, int level) {
  start(t, "pin");
  line_ += ",\"pin\":";
  string(pin);
  line_ += ",\"level\":";
  number(level);
  finish();
}

void JsonEvents::uart_byte(Time t, int port, std::uint8_t byte) {
  start(t, "uart");
  line_ += ",\"port\":";
  number(port);
  line_ += ",\"byte\":";
  // The byte goes out as a number: an 'A' is 65.
  number(byte);
  finish();
}

void JsonEvents::stopped(Time t, std::string_view where) {
  start(t, "halt");
  line_ += ",\"where\":";
  string(where);
  finish();
}

void JsonEvents::diagnostic(Time t, std::string_view text) {
  start(t, "diag");
  line_ += ",\"text\":";
  string(text);
  finish();
}

void JsonEvents::button(Time t, std::string_view button, int pressed) {
  start(t, "press");
  line_ += ",\"button\":";
  string(button);
  line_ += ",\"level\":";
  number(pressed);
  finish();
}

// Shares the event name "ain" with analog_input(); a reader tells them apart by the member
// "signal" or "volts".
void JsonEvents::analog_signal(Time t, unsigned input, std::string_view description) {
  start(t, "ain");
  line_ += ",\"input\":";
  number(input);
  line_ += ",\"signal\":";
  string(description);
  finish();
}

void JsonEvents::analog_input(Time t, unsigned input, double volts) {
  start(t, "ain");
  line_ += ",\"input\":";
  number(input);
  line_ += ",\"volts\":";
  line_ += shortest(volts);
  finish();
}

void JsonEvents::end(Time t) {
  start(t, "end");
  finish();
}

}  // namespace sim
