/*
 * Turns single keys into timed button presses on the board: one class polls the terminal without
 * waiting, the other maps a key to a button, presses it and arms an event that lets it go 50 ms
 * later.
 */
#include "sim/runner/keys.h"

#include <poll.h>
#include <unistd.h>

namespace sim::runner {

namespace {
// How long a key holds its button down.
constexpr Time kKeyHold = from_ms(50);
}  // namespace

RawTerminal::RawTerminal() {
  active_ = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0;
  if (!active_) return;
  termios raw = saved_;
  // Without ICANON a key arrives at once instead of after Enter; without ECHO it does not show
  // among the output.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

RawTerminal::~RawTerminal() {
  if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
}

int RawTerminal::key() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  char c = 0;
  if (poll(&p, 1, 0) > 0 && read(STDIN_FILENO, &c, 1) == 1) return c;
  return 0;
}

Keys::Keys(Board &board, PersonView *view) : board_(board), view_(view), buttons_(board.buttons()) {
  help_ = "keys:";
  for (std::size_t i = 0; i < buttons_.size() && i < 9; ++i)
    help_ += "  " + std::to_string(i + 1) + " press " + buttons_[i];
  help_ += "  h or ? these keys  q quit (Ctrl-C also ends the run, keeping every output)";
}

void Keys::show_help() {
  if (view_) view_->note(help_);
}

bool Keys::handle(int key) {
  if (key == 'q') return false;
  if (key == 'h' || key == '?') show_help();
  if (key >= '1' && key < '1' + static_cast<int>(buttons_.size())) press(buttons_[key - '1']);
  return true;
}

void Keys::press(const std::string &button) {
  Machine &m = board_.machine();
  auto &release = releases_[button];
  if (!release) release = std::make_unique<Event>([this, button] { board_.press(button, false); });
  // A button still down is not pressed twice, only its release moves: keys at 0 and 30 ms give one
  // press that ends at 80 ms.
  if (!release->armed()) board_.press(button, true);
  m.scheduler().arm(*release, m.now() + kKeyHold);
}

}  // namespace sim::runner
