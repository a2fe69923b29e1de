// The console as the page's terminal shows it: the last lines of text and
// where the cursor stands, kept on the board thread so that a page that
// connects late starts from the screen rather than from every byte sent.
// The page's script keeps its copy by the same rules.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace sim::web {

class ConsoleScreen {
 public:
  static constexpr std::size_t kLines = 1000;   // older lines scroll away
  static constexpr std::size_t kColumns = 200;  // a longer line wraps

  // A carriage return goes back to the start of the line, a line feed
  // starts a new one, anything else writes over the cursor's place.
  void feed(std::uint8_t byte);
  const std::deque<std::string> &lines() const { return lines_; }
  std::size_t column() const { return column_; }

 private:
  void new_line();
  std::deque<std::string> lines_{std::string()};
  std::size_t column_ = 0;
};

}  // namespace sim::web
