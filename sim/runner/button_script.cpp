/*
 * Turns a CSV of button edges into presses by pairing a row of level 1 with the next row of level
 * 0 for the same button. The down row appends a press whose hold reaches to the end of time, and
 * the release row finds that press through a map from button to index and shortens the hold. Rows
 * are gathered in a local list that joins the caller's list after the whole file has passed, so an
 * error leaves the caller's list as it was.
 */
#include "sim/runner/button_script.h"

#include <filesystem>
#include <fstream>
#include <map>

namespace sim::runner {

namespace {

std::string trim(const std::string &s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> cells_of(const std::string &line) {
  std::vector<std::string> cells;
  std::size_t from = 0;
  for (std::size_t at; (at = line.find(',', from)) != std::string::npos; from = at + 1)
    cells.push_back(trim(line.substr(from, at - from)));
  // What follows the last comma is a cell too: "1,SW1,1," gives four, the last empty, which the
  // reader takes as no bounce.
  cells.push_back(trim(line.substr(from)));
  return cells;
}

// "1.5s", "200ms" or plain seconds ("1.5").
std::optional<Time> time_of(const std::string &text, std::string &why) {
  if (const auto t = parse_duration(text)) return t;
  if (const auto t = parse_duration(text + "s")) return t;
  // Parsed again just for the reason, so the message is about the text as written and not the one
  // with an s added.
  parse_duration(text, &why);
  return std::nullopt;
}

}  // namespace

std::string read_button_script(const std::string &path, std::vector<Press> &presses) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return "'" + path + "' is not a file that can be read";
  std::ifstream in(path);
  if (!in) return "'" + path + "' cannot be opened";
  std::map<std::string, std::size_t> down;  // button: its press under way, in `presses`
  std::vector<Press> read;
  Time last = 0;
  bool rows = false;
  std::string line;
  for (unsigned n = 1; std::getline(in, line); ++n) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    if (trim(line).empty()) continue;
    const std::string where = path + " line " + std::to_string(n);
    const std::vector<std::string> c = cells_of(line);
    std::string why;
    // With a wrong number of cells the time is not parsed and why stays empty, so the count has to
    // be tested before why is reported.
    const auto at = c.size() >= 3 && c.size() <= 4 ? time_of(c[0], why) : std::nullopt;
    // A header: no button where one goes.
    if (!at && !rows && c.size() >= 3 && c[1] != "SW1" && c[1] != "SW2") continue;
    if (c.size() < 3 || c.size() > 4) return where + ": '" + trim(line) + "' is not TIME,BUTTON,LEVEL[,bounce]";
    if (!at) return where + ": " + why;
    rows = true;
    if (*at < last) return where + ": the time goes backwards";
    last = *at;
    const std::string &button = c[1];
    if (button != "SW1" && button != "SW2")
      return where + ": unknown button '" + button + "' (the buttons are SW1 and SW2)";
    if (c[2] != "0" && c[2] != "1") return where + ": level '" + c[2] + "' is not 1 (pressed) or 0 (released)";
    const bool bounce = c.size() == 4 && c[3] == "bounce";
    if (c.size() == 4 && !bounce && !c[3].empty()) return where + ": '" + c[3] + "' is not 'bounce' or nothing";
    const auto held = down.find(button);
    if (c[2] == "1") {
      if (held != down.end())
        return where + ": " + button + " is already down from " + read[held->second].spelled + "; release it first";
      down.emplace(button, read.size());
      // The hold reaches kNever until a release sets it: pressed at 2s and released at 5s, it
      // becomes 3s.
      read.push_back({button, *at, kNever - *at, where, "--buttons", bounce, false});
      continue;
    }
    if (held == down.end()) return where + ": " + button + " is not down; press it before releasing it";
    Press &p = read[held->second];
    if (*at == p.at) return where + ": " + button + " is released at the instant it is pressed";
    p.hold = *at - p.at;
    p.bounce_up = bounce;
    down.erase(held);
  }
  if (!rows) return "'" + path + "' holds no rows of TIME,BUTTON,LEVEL";
  presses.insert(presses.end(), read.begin(), read.end());
  return {};
}

}  // namespace sim::runner
