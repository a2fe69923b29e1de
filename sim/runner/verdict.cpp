/*
 * Records during a run what makes it fail, then turns that record into an exit status and lines on
 * stderr. A halt outranks diagnostics in the status, though report() prints both.
 */
#include "sim/runner/verdict.h"

#include <cstdio>

#include "sim/runner/exit_status.h"
#include "sim/runner/outputs.h"

namespace sim::runner {

namespace {
constexpr std::string_view kOverflowHook = "vApplicationStackOverflowHook";
}

std::string when(Time t) {
  const std::string s = format_time(t);
  return s.substr(s.find_first_not_of(' '));
}

void Verdict::stopped(Time t, std::string_view where) {
  // IPSR is 0 in thread mode, so a stop there is no failure. After the first stop inside an
  // exception, later ones are ignored.
  if (m_.exceptions().ipsr() == 0 || halted_) return;
  halted_ = true;
  std::string place(where);
  // The task is looked up at the stop, since report() only prints the finished text.
  if (overflowed_task_ && place == kOverflowHook)
    if (const auto task = overflowed_task_()) place += ": " + *task;
  halt_ = "the firmware stopped in " + place + ", inside exception " + std::to_string(m_.exceptions().ipsr()) +
          ", at " + when(t);
}

void Verdict::diagnostic(Time t, std::string_view text) {
  // Later texts are only counted: three diagnostics print the first and "(and 2 more
  // diagnostics)".
  if (diagnostics_++ == 0) first_diagnostic_ = "the board reported at " + when(t) + ": " + std::string(text);
}

int Verdict::status() const {
  if (halted_) return exit_status::kHalted;
  return diagnostics_ > 0 ? exit_status::kDiagnostic : exit_status::kOk;
}

int Verdict::report() const {
  if (diagnostics_ > 0) {
    std::string more;
    if (diagnostics_ > 1) more = " (and " + std::to_string(diagnostics_ - 1) + " more diagnostics)";
    std::fprintf(stderr, "kx sim: %s%s\n", first_diagnostic_.c_str(), more.c_str());
  }
  if (halted_) std::fprintf(stderr, "kx sim: %s\n", halt_.c_str());
  return status();
}

}  // namespace sim::runner
