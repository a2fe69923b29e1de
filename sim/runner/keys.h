// The keyboard of a realtime or page run: the terminal in single-key mode,
// and what each key does to the board.
#pragma once

#include <termios.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/boards/board.h"
#include "sim/runner/outputs.h"

namespace sim::runner {

// Puts the terminal in single-key mode for the run, restores it after.
class RawTerminal {
 public:
  RawTerminal();
  ~RawTerminal();
  RawTerminal(const RawTerminal &) = delete;
  RawTerminal &operator=(const RawTerminal &) = delete;
  // The next key pressed, or 0.
  int key();

 private:
  termios saved_{};
  bool active_ = false;
};

// 1 and 2 press the board's buttons (a key pressed again while its button
// is down holds it longer), h or ? shows the keys, q ends the run.
class Keys {
 public:
  Keys(Board &board, PersonView *view);
  void show_help();
  // False when the key ends the run.
  bool handle(int key);

 private:
  void press(const std::string &button);

  Board &board_;
  PersonView *view_;
  std::vector<std::string> buttons_;
  std::string help_;
  std::map<std::string, std::unique_ptr<Event>> releases_;
};

}  // namespace sim::runner
