// Runs a host image on its virtual board in a process of its own (every run
// starts from reset) and reads back the trace it wrote.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kxtest {

struct TraceEvent {
  std::uint64_t t = 0;  // virtual ns since reset
  std::string ev, pin, where, text, button;
  int level = -1, port = -1, byte = -1, input = -1;
  double volts = -1;
};

struct ImageRun {
  int status = -1;             // exit status of the runner
  std::string output, errors;  // its stdout and stderr
  std::vector<TraceEvent> events;
  std::string trace;  // the trace file as written

  std::string console() const {
    std::string s;
    for (const auto &e : events)
      if (e.ev == "uart" && e.port == 0) s += static_cast<char>(e.byte);
    return s;
  }
  std::vector<TraceEvent> of(const std::string &ev) const {
    std::vector<TraceEvent> out;
    for (const auto &e : events)
      if (e.ev == ev) out.push_back(e);
    return out;
  }
  std::vector<TraceEvent> pin(const std::string &name) const {
    std::vector<TraceEvent> out;
    for (const auto &e : events)
      if (e.ev == "pin" && e.pin == name) out.push_back(e);
    return out;
  }
  // Level of a pin at time t (ns) from its changes; -1 before its first.
  int level_at(const std::string &name, std::uint64_t t) const {
    int level = -1;
    for (const auto &e : events)
      if (e.ev == "pin" && e.pin == name && e.t <= t) level = e.level;
    return level;
  }
  // Virtual time of the first console byte of a text, or -1.
  std::int64_t time_of_text(const std::string &text) const {
    std::string s;
    std::vector<std::uint64_t> times;
    for (const auto &e : events)
      if (e.ev == "uart" && e.port == 0) {
        s += static_cast<char>(e.byte);
        times.push_back(e.t);
      }
    const auto at = s.find(text);
    return at == std::string::npos ? -1 : static_cast<std::int64_t>(times[at]);
  }
};

namespace detail {
inline std::string field(const std::string &line, const std::string &key) {
  const std::string k = "\"" + key + "\":";
  const auto at = line.find(k);
  if (at == std::string::npos) return {};
  std::size_t i = at + k.size();
  if (line[i] != '"') return line.substr(i, line.find_first_of(",}", i) - i);
  std::string v;
  for (++i; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      ++i;
      if (line[i] == 'u') {
        v += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16));
        i += 4;
        continue;
      }
    }
    v += line[i];
  }
  return v;
}
inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace detail

// The events of a trace file, one per line.
inline std::vector<TraceEvent> read_trace(const std::string &path) {
  std::vector<TraceEvent> events;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    TraceEvent e;
    e.t = std::stoull(detail::field(line, "t"));
    e.ev = detail::field(line, "ev");
    e.pin = detail::field(line, "pin");
    e.where = detail::field(line, "where");
    e.text = detail::field(line, "text");
    e.button = detail::field(line, "button");
    if (auto v = detail::field(line, "level"); !v.empty()) e.level = std::stoi(v);
    if (auto v = detail::field(line, "port"); !v.empty()) e.port = std::stoi(v);
    if (auto v = detail::field(line, "byte"); !v.empty()) e.byte = std::stoi(v);
    if (auto v = detail::field(line, "input"); !v.empty()) e.input = std::stoi(v);
    if (auto v = detail::field(line, "volts"); !v.empty()) e.volts = std::stod(v);
    events.push_back(e);
  }
  return events;
}

// The core the scenarios run on: the host core, or with KX_CORE=arm the
// exact target image on the instruction-level core (the same assertions
// hold on both).
inline std::string core() {
  const char *c = std::getenv("KX_CORE");
  return c && *c ? c : "host";
}
inline bool on_arm_core() { return core() == "arm"; }

// What differs on the arm core by design. The exact image runs its start-up
// code (RAM copied and zeroed: about 2.3 ms at 16 MHz for the 24 KB of
// statics of an image with the kernel) before main, so what follows comes
// that much later than on the host core, where that code takes no time, and
// tick stamps in console text may differ by one; and instructions take
// cycles there, so a change that follows an interrupt moves by the length of
// the path to it (a few cycles), where the host core makes it at the
// interrupt's own time.
inline std::uint64_t startup_allowance() { return on_arm_core() ? 3'000'000 : 0; }
inline std::uint64_t cycle_spread() { return on_arm_core() ? 1'000 : 0; }
// Where a stop is reported: the host core names it by the firmware's text,
// the arm core by the function whose loop it is.
inline std::string stop_where(const std::string &host_text, const std::string &function) {
  return on_arm_core() ? function : host_text;
}

// Runs images/<image> of the host build tree with the given options and a
// trace file of its own, on the core of core() unless one is named.
inline ImageRun run_image(const std::string &image, std::vector<std::string> args,
                          const std::string &on_core = core()) {
  std::string dir_template = (std::filesystem::temp_directory_path() / "kx-run-XXXXXX").string();
  const std::string dir = mkdtemp(dir_template.data());
  const std::string trace = dir + "/trace.jsonl", out = dir + "/out", err = dir + "/err";
  std::string cmd = std::string(KX_HOST_IMAGES_DIR) + "/" + image + " --quiet --trace " + trace;
  if (on_core == "arm") cmd += " --core arm";
  for (const auto &a : args) cmd += " '" + a + "'";
  cmd += " >" + out + " 2>" + err;
  ImageRun run;
  const int raw = std::system(cmd.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.output = detail::slurp(out);
  run.errors = detail::slurp(err);
  run.events = read_trace(trace);
  run.trace = detail::slurp(trace);
  std::system(("rm -rf " + dir).c_str());
  return run;
}

}  // namespace kxtest
