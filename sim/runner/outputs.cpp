#include "sim/runner/outputs.h"

#include <cerrno>
#include <cstring>

namespace sim::runner {

std::FILE *open_output(const std::string &path, std::string &error) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) error = "cannot write '" + path + "': " + std::strerror(errno);
  return f;
}

namespace {
void json_string(std::FILE *out, std::string_view s) {
  std::fputc('"', out);
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      std::fputc('\\', out);
      std::fputc(c, out);
    } else if (c < 0x20) {
      std::fprintf(out, "\\u%04x", c);
    } else {
      std::fputc(c, out);
    }
  }
  std::fputc('"', out);
}
}  // namespace

// ---- trace ----------------------------------------------------------------

void TraceWriter::pin_changed(Time t, std::string_view pin, int level) {
  std::fprintf(out_, "{\"t\":%llu,\"ev\":\"pin\",\"pin\":", static_cast<unsigned long long>(to_ns(t)));
  json_string(out_, pin);
  std::fprintf(out_, ",\"level\":%d}\n", level);
}

void TraceWriter::uart_byte(Time t, int port, std::uint8_t byte) {
  std::fprintf(out_, "{\"t\":%llu,\"ev\":\"uart\",\"port\":%d,\"byte\":%u}\n",
               static_cast<unsigned long long>(to_ns(t)), port, byte);
}

void TraceWriter::stopped(Time t, std::string_view where) {
  std::fprintf(out_, "{\"t\":%llu,\"ev\":\"halt\",\"where\":", static_cast<unsigned long long>(to_ns(t)));
  json_string(out_, where);
  std::fputs("}\n", out_);
}

void TraceWriter::diagnostic(Time t, std::string_view text) {
  std::fprintf(out_, "{\"t\":%llu,\"ev\":\"diag\",\"text\":", static_cast<unsigned long long>(to_ns(t)));
  json_string(out_, text);
  std::fputs("}\n", out_);
}

void TraceWriter::end(Time t) {
  std::fprintf(out_, "{\"t\":%llu,\"ev\":\"end\"}\n", static_cast<unsigned long long>(to_ns(t)));
}

// ---- console --------------------------------------------------------------

void ConsoleWriter::uart_byte(Time, int port, std::uint8_t byte) {
  if (port == 0) std::fputc(byte, out_);
}

// ---- VCD ------------------------------------------------------------------

void VcdWriter::pin_changed(Time t, std::string_view pin, int level) {
  auto it = ids_.find(pin);
  if (it == ids_.end()) it = ids_.emplace(std::string(pin), static_cast<int>(ids_.size())).first;
  changes_.push_back({t, it->second, level});
}

void VcdWriter::finish(Time end) {
  auto code = [](int id) {
    std::string s;
    do {
      s += static_cast<char>('!' + id % 94);
      id /= 94;
    } while (id);
    return s;
  };
  std::fputs("$timescale 1ns $end\n$scope module board $end\n", out_);
  for (const auto &[name, id] : ids_) std::fprintf(out_, "$var wire 1 %s %s $end\n", code(id).c_str(), name.c_str());
  std::fputs("$upscope $end\n$enddefinitions $end\n", out_);
  unsigned long long last = ~0ULL;
  for (const Change &c : changes_) {
    const unsigned long long ns = to_ns(c.t);
    if (ns != last) std::fprintf(out_, "#%llu\n", ns);
    last = ns;
    std::fprintf(out_, "%c%s\n", c.level ? '1' : '0', code(c.pin).c_str());
  }
  std::fprintf(out_, "#%llu\n", static_cast<unsigned long long>(to_ns(end)));
}

// ---- person's view --------------------------------------------------------

std::string format_time(Time t) {
  const unsigned long long ns = to_ns(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%4llu.%06llu s", ns / 1000000000ULL, (ns / 1000ULL) % 1000000ULL);
  return buf;
}

void PersonView::line_start() {
  if (!at_line_start_) std::fputc('\n', out_);
  at_line_start_ = true;
}

void PersonView::flush_leds() {
  if (!leds_pending_) return;
  leds_pending_ = false;
  line_start();
  std::fprintf(out_, "[%s] LEDs:", format_time(leds_changed_).c_str());
  for (std::size_t i = 0; i < leds_.size(); ++i) std::fprintf(out_, "  %s %s", names_[i].c_str(), lit_[i] ? "on " : "off");
  std::fputc('\n', out_);
  std::fflush(out_);
}

void PersonView::flush_leds_before(Time t) {
  if (leds_pending_ && t > leds_changed_ + kSameMoment) flush_leds();
}

void PersonView::pin_changed(Time t, std::string_view pin, int level) {
  for (std::size_t i = 0; i < leds_.size(); ++i) {
    if (leds_[i] != pin) continue;
    flush_leds_before(t);
    if (!leds_pending_) leds_changed_ = t;
    leds_pending_ = true;
    lit_[i] = level;
  }
}

void PersonView::uart_byte(Time t, int port, std::uint8_t byte) {
  if (port != 0 || byte == '\r') return;  // the terminal shows lines, not carriage returns
  flush_leds_before(t);
  std::fputc(byte, out_);
  at_line_start_ = byte == '\n';
  if (at_line_start_) std::fflush(out_);
}

void PersonView::stopped(Time t, std::string_view where) {
  flush_leds();
  line_start();
  std::fprintf(out_, "[%s] processor stopped in %.*s\n", format_time(t).c_str(), static_cast<int>(where.size()),
               where.data());
}

void PersonView::diagnostic(Time t, std::string_view text) {
  flush_leds();
  line_start();
  std::fprintf(out_, "[%s] board: %.*s\n", format_time(t).c_str(), static_cast<int>(text.size()), text.data());
}

}  // namespace sim::runner
