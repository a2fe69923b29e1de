// Reads a VCD waveform back and checks that a viewer can take it: a
// complete header, values only for declared signals, every signal with a
// value at time 0, time stamps that only go forward.
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace runnertest {

struct Vcd {
  struct Change {
    std::uint64_t t;
    std::string value;  // "0", "1", "z", or a real's digits
  };
  std::map<std::string, std::string> type;             // by signal name: "wire" or "real"
  std::map<std::string, std::vector<Change>> changes;  // by signal name, in time order
  std::uint64_t last_stamp = 0;
  std::string problem;  // empty when valid

  bool valid() const { return problem.empty(); }
  // The value at time t (ns), or "" before the first.
  std::string at(const std::string &name, std::uint64_t t) const {
    std::string v;
    const auto it = changes.find(name);
    if (it == changes.end()) return v;
    for (const Change &c : it->second)
      if (c.t <= t) v = c.value;
    return v;
  }
};

inline Vcd read_vcd(const std::string &text) {
  Vcd vcd;
  std::map<std::string, std::string> names;  // by identifier code
  std::istringstream in(text);
  std::string line;
  bool definitions_done = false, stamped = false;
  std::uint64_t now = 0;
  auto fail = [&](const std::string &why) {
    if (vcd.problem.empty()) vcd.problem = why + " (line '" + line + "')";
  };
  while (std::getline(in, line)) {
    if (!definitions_done) {
      std::istringstream words(line);
      std::string w, type, size, code, name, end;
      words >> w;
      if (w == "$var") {
        words >> type >> size >> code >> name >> end;
        if (end != "$end" || names.count(code)) fail("malformed or repeated declaration");
        names[code] = name;
        vcd.type[name] = type;
      } else if (w == "$enddefinitions") {
        definitions_done = true;
      }
      continue;
    }
    if (line.empty()) continue;
    if (line[0] == '#') {
      const std::uint64_t t = std::stoull(line.substr(1));
      if (stamped && t <= now) fail("time stamp not after the previous one");
      if (!stamped && t != 0) fail("first time stamp is not #0");
      now = t;
      stamped = true;
      vcd.last_stamp = t;
      continue;
    }
    if (!stamped) fail("value before the first time stamp");
    std::string code, value;
    if (line[0] == 'r') {
      const auto space = line.find(' ');
      value = line.substr(1, space - 1);
      code = line.substr(space + 1);
    } else {
      value = line.substr(0, 1);
      code = line.substr(1);
      if (value != "0" && value != "1" && value != "z" && value != "x") fail("unknown value");
    }
    if (!names.count(code)) fail("value of an undeclared signal");
    vcd.changes[names[code]].push_back({now, value});
  }
  if (!definitions_done) fail("no end of the definitions");
  if (!text.empty() && text.back() != '\n') fail("last line incomplete");
  for (const auto &[code, name] : names)
    if (vcd.changes[name].empty() || vcd.changes[name].front().t != 0) fail(name + " has no value at time 0");
  return vcd;
}

}  // namespace runnertest
