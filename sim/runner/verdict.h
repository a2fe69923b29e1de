// What makes a run fail: the processor stopped inside an exception handler
// (a fault handler, the default handler, the stack-overflow hook in the
// context switch), or the board reported a diagnostic. A stop in thread
// mode (main returned, a test image that ends) is the image's own ending.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sim/machine/machine.h"

namespace sim::runner {

// "1.250000 s" without the padding of the view's stamps.
std::string when(Time t);

class Verdict : public Listener {
 public:
  explicit Verdict(Machine &m) : m_(m) {}
  // On the arm core the stop is named by its function alone: the overflow
  // hook's stop is told with the task's name, read from the kernel.
  void name_overflowed_task_with(std::function<std::optional<std::string>()> f) { overflowed_task_ = std::move(f); }
  void stopped(Time t, std::string_view where) override;
  void diagnostic(Time t, std::string_view text) override;
  bool watches_pin(std::string_view) const override { return false; }
  // The status the reasons give (0 if none), without a word.
  int status() const;
  // Prints the reasons on stderr; the status they give.
  int report() const;

 private:
  Machine &m_;
  std::function<std::optional<std::string>()> overflowed_task_;
  bool halted_ = false;
  std::string halt_, first_diagnostic_;
  unsigned diagnostics_ = 0;
};

}  // namespace sim::runner
