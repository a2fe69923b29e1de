// A run's exit status says what became of the firmware, so that a CI job
// can tell a crash from a clean run; the reason goes to stderr.
#include <gtest/gtest.h>

#include "tests/support/run_image.h"

namespace {

using kxtest::run_image;

struct Mishap {
  const char *name;
  std::vector<std::string> presses;
  int status;
  std::vector<std::string> reason;  // what stderr must say
  const char *halt;                 // where the trace says the processor stopped, or ""
};

class ExitStatus : public ::testing::TestWithParam<Mishap> {};

TEST_P(ExitStatus, SaysWhatBecameOfTheFirmware) {
  std::vector<std::string> args{"--for", "200ms"};
  for (const auto &p : GetParam().presses) args.insert(args.end(), {"--press", p});
  const auto run = run_image("mishap", args);
  EXPECT_EQ(run.status, GetParam().status) << run.errors;
  for (const auto &words : GetParam().reason) EXPECT_NE(run.errors.find(words), std::string::npos) << run.errors;
  const auto halts = run.of("halt");
  if (*GetParam().halt) {
    ASSERT_EQ(halts.size(), 1u);
    EXPECT_EQ(halts[0].where.rfind(GetParam().halt, 0), 0u) << halts[0].where;
  } else {
    EXPECT_TRUE(halts.empty());
  }
  EXPECT_EQ(run.events.back().ev, "end");
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitStatus,
                         ::testing::Values(Mishap{"CleanRun", {}, 0, {}, ""},
                                           // The bus fault is a diagnostic too; the halt decides.
                                           Mishap{
                                               "FaultHandler", {"SW1@50ms"}, 3, {"FaultISR", "0x30000000"}, "FaultISR"},
                                           Mishap{"StackOverflowHook",
                                                  {"SW1@50ms", "SW2@50ms"},
                                                  3,
                                                  {"vApplicationStackOverflowHook"},
                                                  "vApplicationStackOverflowHook"},
                                           Mishap{"Diagnostic", {"SW2@50ms"}, 4, {"unmodelled register"}, ""}),
                         [](const auto &info) { return info.param.name; });

}  // namespace
