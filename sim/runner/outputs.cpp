/*
 * Carries what happens on the board to files and to the person watching. All text goes through a
 * buffered file object that remembers its first error, so callers can keep writing and ask for the
 * result later. The output files are opened as a group, and none is emptied until all are open and
 * known to be distinct. The waveform writer holds back its header until the values at time 0 are
 * settled, and the person's view gathers LED changes that fall close together into one line. Both
 * need their finish call to put out what they still hold.
 */
#include "sim/runner/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace sim::runner {

// ---- output files -----------------------------------------------------------

OutputFile::OutputFile(int fd, std::string name, bool owned) : fd_(fd), name_(std::move(name)), owned_(owned) {}

OutputFile::~OutputFile() { close(); }

void OutputFile::write(std::string_view text) {
  // A buffer's worth at a time: the same bytes as a put of each.
  while (!text.empty()) {
    if (used_ == buffer_.size()) flush();
    const std::size_t n = std::min(text.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
  }
}

void OutputFile::format(const char *fmt, ...) {
  char line[256];
  va_list args, again;
  va_start(args, fmt);
  // The first vsnprintf uses up `args`, so a second pass for a long line needs a copy taken
  // beforehand.
  va_copy(again, args);
  const int n = std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  // The length returned leaves out the terminating zero: 255 characters fit in `line`, while 256
  // take the second pass with a string of 257.
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof line) {
    write(std::string_view(line, static_cast<std::size_t>(n)));
  } else if (n > 0) {
    std::string longer(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(longer.data(), longer.size(), fmt, again);
    write(std::string_view(longer.data(), static_cast<std::size_t>(n)));
  }
  va_end(again);
}

bool OutputFile::flush() {
  std::size_t done = 0;
  // An error stays for good: once it is set, no further write is tried. A partial write moves
  // `done` forward, and an interrupted one is repeated.
  while (error_ == 0 && done < used_) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else if (n < 0 && errno != EINTR)
      error_ = errno;
  }
  // Emptied after a failure too, which drops the bytes. If the buffer stayed full, write() would
  // find no room and loop forever.
  used_ = 0;
  return error_ == 0;
}

bool OutputFile::close() {
  // A second close, such as the destructor's after an explicit one, does nothing and reports the
  // same result.
  if (fd_ < 0) return error_ == 0;
  flush();
  // An earlier write error is kept over one from closing. A descriptor that is not owned is
  // flushed but left open.
  if (owned_ && ::close(fd_) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
  fd_ = -1;
  return error_ == 0;
}

std::string OutputFile::problem() const { return "cannot write " + name_ + ": " + std::strerror(error_); }

std::optional<std::vector<std::unique_ptr<OutputFile>>> open_outputs(const std::vector<OutputRequest> &requests,
                                                                     std::string &error) {
  struct Opened {
    int fd;
    bool created;
    struct stat st;
  };
  std::vector<Opened> opened;
  // Entry i of `opened` belongs to request i, as they are added in order. Files that existed
  // before are only closed; those made by this call are removed as well.
  auto undo = [&] {
    for (std::size_t i = 0; i < opened.size(); ++i) {
      ::close(opened[i].fd);
      if (opened[i].created) ::unlink(requests[i].path.c_str());
    }
    return std::nullopt;
  };
  for (const OutputRequest &r : requests) {
    // Created here, or opened as it is: nothing is truncated yet.
    bool created = true;
    // O_EXCL makes the open fail if the path exists, which is how a new file is told from an old
    // one that undo must not delete.
    int fd = ::open(r.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
      created = false;
      fd = ::open(r.path.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (fd < 0) {
      error = r.option + ": cannot write '" + r.path + "': " + std::strerror(errno);
      return undo();
    }
    Opened o{fd, created, {}};
    fstat(fd, &o.st);
    for (std::size_t i = 0; i < opened.size(); ++i) {
      // Device and inode identify the file itself, so two spellings of a path or two links to one
      // file are caught as well.
      if (opened[i].st.st_dev == o.st.st_dev && opened[i].st.st_ino == o.st.st_ino) {
        ::close(fd);
        if (created) ::unlink(r.path.c_str());
        error = requests[i].option + " and " + r.option + " name the same file '" + r.path +
                "'; each output needs a file of its own";
        return undo();
      }
    }
    opened.push_back(o);
  }
  std::vector<std::unique_ptr<OutputFile>> files;
  for (std::size_t i = 0; i < opened.size(); ++i) {
    // Only regular files are emptied; ftruncate would fail on a pipe or a terminal, which are
    // valid outputs.
    if (S_ISREG(opened[i].st.st_mode) && ftruncate(opened[i].fd, 0) != 0) {
      error = requests[i].option + ": cannot truncate '" + requests[i].path + "': " + std::strerror(errno);
      return undo();
    }
  }
  for (std::size_t i = 0; i < opened.size(); ++i)
    files.push_back(
        std::make_unique<OutputFile>(opened[i].fd, requests[i].option + " file '" + requests[i].path + "'"));
  return files;
}

namespace {
unsigned long long ns(Time t) { return static_cast<unsigned long long>(to_ns(t)); }
}  // namespace

// ---- console --------------------------------------------------------------

void ConsoleWriter::uart_byte(Time, int port, std::uint8_t byte) {
  if (port == 0) out_.put(static_cast<char>(byte));
}

// ---- VCD ------------------------------------------------------------------

namespace {
// Identifier codes: printable characters from '!', as short as they go.
std::string vcd_code(std::size_t n) {
  // Base 94 with the lowest digit first: 0 gives "!", 93 gives "~" and 94 gives "!" followed by a
  // double quote.
  std::string s;
  do {
    s += static_cast<char>('!' + n % 94);
    n /= 94;
  } while (n);
  return s;
}
}  // namespace

VcdWriter::VcdWriter(OutputFile &out, const std::vector<std::string> &pins, const std::vector<std::string> &buttons,
                     unsigned analog_inputs)
    : out_(out) {
  for (const std::string &p : pins) signals_.push_back({p, "", false, "z"});
  for (const std::string &b : buttons) signals_.push_back({b, "", false, "0"});
  // Analog input n is found by position, at first_analog_ + n, while pins and buttons are found by
  // name.
  first_analog_ = signals_.size();
  for (unsigned n = 0; n < analog_inputs; ++n) signals_.push_back({"AIN" + std::to_string(n), "", true, "0"});
  for (std::size_t i = 0; i < signals_.size(); ++i) {
    signals_[i].code = vcd_code(i);
    by_name_.emplace(signals_[i].name, i);
  }
}

void VcdWriter::write_value(const Signal &s) {
  // The format wants a space between a real value and its code ("r1.5 !") but none after a single
  // bit ("1!").
  if (s.real) {
    out_.put('r');
    out_.write(s.value);
    out_.put(' ');
  } else {
    out_.write(s.value);
  }
  out_.write(s.code);
  out_.put('\n');
}

void VcdWriter::start() {
  started_ = true;
  out_.write("$timescale 1ns $end\n$scope module board $end\n");
  for (const Signal &s : signals_)
    out_.format("$var %s %s %s $end\n", s.real ? "real 64" : "wire 1", s.code.c_str(), s.name.c_str());
  out_.write("$upscope $end\n$enddefinitions $end\n#0\n");
  for (const Signal &s : signals_) write_value(s);
}

void VcdWriter::change(Time t, std::size_t signal, std::string value) {
  Signal &s = signals_[signal];
  if (s.value == value) return;
  const std::uint64_t at = to_ns(t);
  // Until the header is out, changes at time 0 only replace the starting values, which start()
  // then writes under #0.
  if (at == 0 && !started_) {
    s.value = std::move(value);  // one of the values at time 0
    return;
  }
  if (!started_) start();
  s.value = std::move(value);
  // Changes at the same nanosecond share one time line.
  if (at != last_ns_) out_.format("#%llu\n", static_cast<unsigned long long>(at));
  last_ns_ = at;
  write_value(s);
}

void VcdWriter::pin_changed(Time t, std::string_view pin, int level) {
  const auto it = by_name_.find(pin);
  if (it != by_name_.end()) change(t, it->second, level ? "1" : "0");
}

void VcdWriter::contact(Time t, std::string_view button, int closed) {
  const auto it = by_name_.find(button);
  if (it != by_name_.end()) change(t, it->second, closed ? "1" : "0");
}

void VcdWriter::analog_input(Time t, unsigned input, double volts) {
  if (first_analog_ + input < signals_.size()) change(t, first_analog_ + input, shortest(volts));
}

void VcdWriter::finish(Time end) {
  if (!started_) start();
  const std::uint64_t at = to_ns(end);
  // A closing time line carries the last values on to the end of the run, even if nothing changed
  // near it.
  if (at != last_ns_) out_.format("#%llu\n", static_cast<unsigned long long>(at));
}

// ---- person's view --------------------------------------------------------

std::string format_time(Time t) {
  const unsigned long long n = ns(t);
  char buf[32];
  // Cut to whole microseconds, not rounded: 1234567890 ns gives "   1.234567 s".
  std::snprintf(buf, sizeof buf, "%4llu.%06llu s", n / 1000000000ULL, (n / 1000ULL) % 1000000ULL);
  return buf;
}

void PersonView::line_start() {
  if (!at_line_start_) out_.put('\n');
  at_line_start_ = true;
  // The line break that a carriage return had left due is covered by the one above.
  redraw_pending_ = false;
}

void PersonView::flush_leds() {
  if (!leds_pending_) return;
  leds_pending_ = false;
  line_start();
  out_.format("[%s] LEDs:", format_time(leds_changed_).c_str());
  for (std::size_t i = 0; i < leds_.size(); ++i) out_.format("  %s %s", names_[i].c_str(), lit_[i] ? "on " : "off");
  out_.put('\n');
}

void PersonView::flush_leds_before(Time t) {
  // Time is counted from the first change of the group, as pin_changed sets leds_changed_ only
  // when nothing is pending. A steady stream of changes therefore cannot put the line off forever.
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

bool PersonView::watches_pin(std::string_view pin) const {
  for (const std::string &led : leds_)
    if (led == pin) return true;
  return false;
}

void PersonView::uart_byte(Time t, int port, std::uint8_t byte) {
  if (port != 0) return;
  flush_leds_before(t);
  if (byte == '\r') {
    // Back to the start of a line that holds text: a terminal redraws it
    // in place; elsewhere the next character, unless it ends the line,
    // starts the redrawn copy on a line of its own.
    if (at_line_start_) return;
    if (terminal_)
      out_.put('\r');
    else
      redraw_pending_ = true;
    return;
  }
  // Away from a terminal, "10%", a carriage return and "20%" come out as two lines, while a
  // carriage return before a newline adds no empty line.
  if (redraw_pending_ && byte != '\n') out_.put('\n');
  redraw_pending_ = false;
  out_.put(static_cast<char>(byte));
  at_line_start_ = byte == '\n';
}

void PersonView::stopped(Time t, std::string_view where) {
  // Pending LEDs go out first, however recent, so that the lines stay in the order of events.
  flush_leds();
  line_start();
  out_.format("[%s] processor stopped in %.*s\n", format_time(t).c_str(), static_cast<int>(where.size()), where.data());
}

void PersonView::diagnostic(Time t, std::string_view text) {
  flush_leds();
  line_start();
  out_.format("[%s] board: %.*s\n", format_time(t).c_str(), static_cast<int>(text.size()), text.data());
}

void PersonView::idle(Time now) {
  // Shows an LED group only once its moment has passed; stopped_here shows it at once.
  flush_leds_before(now);
  out_.flush();
}

void PersonView::stopped_here() {
  flush_leds();
  out_.flush();
}

void PersonView::note(std::string_view text) {
  line_start();
  out_.write(text);
  out_.put('\n');
  out_.flush();
}

void PersonView::finish() {
  flush_leds();
  line_start();
  out_.flush();
}

}  // namespace sim::runner
