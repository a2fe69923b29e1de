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
  int status = -1;              // exit status of the runner
  std::string output, errors;   // its stdout and stderr
  std::vector<TraceEvent> events;
  std::string trace;            // the trace file as written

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

// Runs images/<image> of the host build tree with the given options and a
// trace file of its own.
inline ImageRun run_image(const std::string &image, std::vector<std::string> args) {
  std::string dir_template = (std::filesystem::temp_directory_path() / "kx-run-XXXXXX").string();
  const std::string dir = mkdtemp(dir_template.data());
  const std::string trace = dir + "/trace.jsonl", out = dir + "/out", err = dir + "/err";
  std::string cmd = std::string(KX_HOST_IMAGES_DIR) + "/" + image + " --quiet --trace " + trace;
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
