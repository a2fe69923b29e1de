/*
 * Keeps the last kLines lines and the cursor's column; a full line wraps when the next byte
 * arrives, not when its last column is written.
 */
#include "sim/web/console_screen.h"

namespace sim::web {

void ConsoleScreen::new_line() {
  lines_.emplace_back();
  column_ = 0;
  if (lines_.size() > kLines) lines_.pop_front();
}

void ConsoleScreen::feed(std::uint8_t byte) {
  if (byte == '\r') {
    column_ = 0;
    return;
  }
  if (byte == '\n') {
    new_line();
    return;
  }
  if (column_ == kColumns) new_line();
  std::string &line = lines_.back();
  if (line.size() <= column_) line.resize(column_ + 1, ' ');
  line[column_++] = static_cast<char>(byte);
}

}  // namespace sim::web
