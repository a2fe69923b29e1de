// Scenario files: each step passes on what the image does and fails, with
// its line, on an expectation changed in one value; a malformed file is
// refused with its line before the board starts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/sim/runner/child.h"
#include "tests/sim/runner/scratch.h"
#include "tests/support/run_image.h"

namespace {

// Runs an image on a scenario file of its own, in the test's scratch folder.
kxtest::ImageRun run_scenario(const std::string &image, const std::string &text, std::vector<std::string> more = {}) {
  // The count goes up before use, so the first file is scenario-1.yaml. A test that runs two
  // scenarios, one right and one wrong, therefore gets two files and does not write over its own.
  static int runs = 0;
  const std::string path = runnertest::scratch("scenario-" + std::to_string(++runs) + ".yaml");
  // The stream is a temporary and closes at the end of this statement, so the text is on disk
  // before the image is started. Binary mode keeps the bytes as given, tabs and line ends
  // included, which the expected line numbers rest on.
  std::ofstream(path, std::ios::binary) << text;
  std::vector<std::string> args{"--scenario", path};
  // Extra options go behind the scenario, so a test can add an output file such as --console
  // without building the whole command line.
  args.insert(args.end(), more.begin(), more.end());
  auto run = kxtest::run_image(image, args);
  // Messages name the file; the tests name it FILE.
  for (std::size_t at; (at = run.errors.find(path)) != std::string::npos;) run.errors.replace(at, path.size(), "FILE");
  return run;
}

// Fills the first "{}" with the value: "timeout: {}" and "3ms" give "timeout: 3ms". The braces of
// a YAML flow map do not match, as they have text between them. A text with no "{}" comes back
// unchanged. The text is taken by value, so the test tables stay as they are for the second run.
std::string with(std::string text, const std::string &value) {
  const auto at = text.find("{}");
  return at == std::string::npos ? text : text.replace(at, 2, value);
}

// Time of the closing "end" event. It is 0 when the trace is empty or stops on another kind of
// event, so a check for more than 0 proves both that the trace was finished and that virtual time
// had passed.
std::uint64_t end_of(const kxtest::ImageRun &run) {
  return run.events.empty() || run.events.back().ev != "end" ? 0 : run.events.back().t;
}

// Trace times are in nanoseconds, so 1250 * kMs is 1.25 s. The 64-bit type makes the products
// 64-bit too.
constexpr std::uint64_t kMs = 1'000'000;

// ---- a step that holds passes; the same step with one value changed fails --

struct Judged {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters, digits or underscores, or GoogleTest rejects the suite.
  const char *name;
  const char *image;
  const char *text;               // the scenario, "{}" where the value goes
  const char *right;              // what the image does
  const char *wrong;              // an expectation it does not meet
  int line;                       // of the step that fails
  // Each piece may stand anywhere in the message; their order is not checked. Times are often cut
  // short, as in "0.500", where the last digits are not what the case is about.
  std::vector<std::string> says;  // what the failure must report
};

// Holds no state; it ties the table's row type to the test below.
class ScenarioJudges : public ::testing::TestWithParam<Judged> {};

// Both runs use the same text but for one value, so a failure of the second can come only from
// that value. The first run guards against a scenario that would fail anyway.
TEST_P(ScenarioJudges, PassesOnWhatTheImageDoesAndFailsWithTheLineOfAWrongExpectation) {
  const Judged &c = GetParam();
  const auto passed = run_scenario(c.image, with(c.text, c.right));
  EXPECT_EQ(passed.status, 0) << passed.errors;
  EXPECT_EQ(passed.errors, "");  // --quiet: a pass says nothing
  const auto failed = run_scenario(c.image, with(c.text, c.wrong));
  // Status 1 means a step was judged and failed. A mistake in the scenario text itself would give
  // 2, so a badly written row cannot pass as a failed expectation.
  EXPECT_EQ(failed.status, 1) << failed.errors;
  EXPECT_EQ(failed.errors.rfind("kx sim: FILE:" + std::to_string(c.line) + ": ", 0), 0u) << failed.errors;
  // One newline means one message of one line. Console text quoted in it must therefore be
  // escaped, which is why the rows look for a written-out "\\r\\n" and not for the bytes.
  EXPECT_EQ(std::count(failed.errors.begin(), failed.errors.end(), '\n'), 1) << failed.errors;
  for (const auto &s : c.says) EXPECT_NE(failed.errors.find(s), std::string::npos) << s << "\n" << failed.errors;
  // Outputs are closed properly at the failure: the trace ends there.
  EXPECT_GT(end_of(failed), 0u);
}

// The values are set around known instants. PN0 first changes at 200 ms: after a 10 ms delay,
// "within 195ms" reaches 205 ms and passes, while "within 180ms" gives up at 190 ms. For "for",
// 180 ms ends at 190 ms, before the change, and 200 ms would end at 210 ms, after it. A period is
// given up at its length plus the tolerance: 300 ms and 1 us make 300.001ms. When editing a delay
// or limit, redo these sums, since the expected messages quote the results.
INSTANTIATE_TEST_SUITE_P(
    Steps, ScenarioJudges,
    ::testing::Values(
        Judged{"WaitConsoleText",
               "tickstrobe",
               "steps:\n  - wait-console: \"{}\"\n    timeout: 10ms\n",
               "LED Blink Rate: 5 Hz.",
               "LED Blink Rate: 4 Hz.",
               2,
               {"step 1 (wait-console) failed at 0.010000 s", "expected the console to show \"LED Blink Rate: 4 Hz.\"",
                "within 10ms", "it showed \"Periodic timer example.\\r\\nLED Blink Rate: 5 Hz.\\r\\n\""}},
        // The banner's last byte leaves about 4 ms after the start.
        Judged{"WaitConsoleTimeout",
               "tickstrobe",
               "steps:\n  - wait-console: \"5 Hz.\\r\\n\"\n    timeout: {}\n",
               "10ms",
               "3ms",
               2,
               {"within 3ms", "it showed \"Periodic timer example.\\r\\nLE\""}},
        // Console steps read on from the last match: the same text twice
        // needs it sent twice.
        Judged{"ConsoleReadInOrder",
               "blinkrepeat",
               "steps:\n  - wait-console: \"LEDs: On\"\n    timeout: 600ms\n  - wait-console: \"{}\"\n    timeout: "
               "600ms\n",
               "LEDs: Off",
               "LEDs: On",
               4,
               {"step 2 (wait-console)", "after the last match it showed \"\\r\\nLEDs: Off\\r\\n\""}},
        Judged{"ExpectConsolePattern",
               "blinkrepeat",
               "name: lines\nsteps:\n  - expect-console: {matches: '{}', within: 510ms}\n",
               "^LEDs: (On|Off)$",
               "^LEDs: Off$",
               3,
               {"expected a console line matching \"^LEDs: Off$\" within 510ms"}},
        // Whole lines only: "1241" is not taken for "124" while it is sent.
        Judged{"ExpectConsoleWholeLines",
               "pacedsample",
               "steps:\n  - set-ain: {input: 0, volts: 1.0}\n  - expect-console: {matches: '^ADC Result: {}$', within: "
               "40ms}\n",
               "1241",
               "124",
               3,
               {"failed at 0.040000 s", "matching \"^ADC Result: 124$\""}},
        Judged{"ExpectSilence",
               "delaycall",
               "steps:\n  - expect-silence: {}\n",
               "500ms",
               "501ms",
               2,
               {"expected no console output for 501ms", "it sent \"\\r\" from 0.500"}},
        Judged{
            "ExpectPinLevel",
            "tickstrobe",
            "steps:\n  - delay: 10ms\n  - expect-pin: {pin: PN0, level: {}}\n",
            "1",
            "0",
            3,
            {"step 2 (expect-pin) failed at 0.010000 s", "expected PN0 at 0 within 0s; it stayed at 1 (since 0.000"}},
        // The first inversion is 200 ms after the timer starts.
        Judged{"ExpectPinWithin",
               "tickstrobe",
               "steps:\n  - delay: 10ms\n  - expect-pin: {pin: PN0, level: 0, within: {}}\n",
               "195ms",
               "180ms",
               3,
               {"failed at 0.190000 s", "expected PN0 at 0 within 180ms; it stayed at 1"}},
        Judged{"ExpectPinFor",
               "tickstrobe",
               "steps:\n  - delay: 10ms\n  - expect-pin: {pin: PN0, level: 1, for: {}}\n",
               "180ms",
               "200ms",
               3,
               {"expected PN0 at 1 for 200ms from 0.010000 s; it changed to 0 at 0.200"}},
        Judged{"NeverDrivenPin",
               "delaycall",
               "steps:\n  - delay: 10ms\n  - expect-pin: {pin: {}, level: 1}\n",
               "PA1",
               "PN0",
               3,
               {"expected PN0 at 1 within 0s; it was never driven"}},
        Judged{"ExpectPeriodTooShort",
               "tickstrobe",
               "steps:\n  - delay: 150ms\n  - expect-period: {pin: PN0, period: {}, tolerance: 1us, cycles: 2}\n",
               "400ms",
               "300ms",
               3,
               {"expected PN0 to repeat every 300ms ± 1us, 2 cycles", "cycle 1 (from 0.400",
                "was not over after 300.001ms"}},
        Judged{"ExpectPeriodTooLong",
               "tickstrobe",
               "steps:\n  - delay: 10ms\n  - expect-period: {pin: PN0, period: {}, tolerance: 1us, cycles: 2}\n",
               "400ms",
               "450ms",
               3,
               {"cycle 1 (from 0.400", "lasted 400ms"}},
        Judged{"ExpectPeriodHigh",
               "tickstrobe",
               "steps:\n  - delay: 10ms\n  - expect-period: {pin: PN0, period: 400ms, tolerance: 1us, high: {}, "
               "cycles: 3}\n",
               "200ms",
               "100ms",
               3,
               {"high for 100ms", "was high for 200ms"}},
        // 2401 cycles of 120 MHz; 2400 would be 20 us.
        Judged{"ExpectPeriodPwm",
               "twinduty",
               "steps:\n  - delay: 50ms\n  - expect-period: {pin: PL4, period: {}, tolerance: 1ns, cycles: 1000}\n",
               "20.0083us",
               "20us",
               3,
               {"every 20us ± 1ns", "cycle 1 (from 0.050", "was not over after 20.001us"}},
        Judged{"Press",
               "pressflag",
               "steps:\n  - delay: 300ms\n  - press: {}\n    hold: 50ms\n  - expect-pin: {pin: PN0, level: 1}\n",
               "SW1",
               "SW2",
               5,
               {"step 3 (expect-pin) failed at 0.350", "expected PN0 at 1 within 0s; it stayed at 0"}},
        // A press held down and released is one press; the next counts
        // only 200 ms after it, however soon it was released.
        Judged{"PressAndRelease",
               "pressflag",
               "steps:\n  - delay: 300ms\n  - press: SW1\n  - delay: 100ms\n  - release: SW1\n  - delay: {}\n"
               "  - press: SW1\n    hold: 50ms\n  - expect-pin: {pin: PF4, level: 1}\n",
               "300ms",
               "50ms",
               9,
               {"expected PF4 at 1 within 0s; it stayed at 0"}},
        Judged{"SetAin",
               "voltscan",
               "steps:\n  - set-ain: {input: 2, volts: {}}\n  - wait-console: \"AIN2 = 2.49V\"\n    timeout: 25ms\n",
               "2.5",
               "2.4",
               3,
               {"expected the console to show \"AIN2 = 2.49V\"", "AIN2 = 2.39V"}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the scenario files the images ship ------------------------------------------

struct Changed {
  const char *image;
  const char *file;  // under examples/
  // Has to stand on the line that the failure will name, which is the step's first line, and the
  // steps before it must still pass.
  const char *was;   // its first occurrence is changed
  // Must still be a well-formed value that the image does not meet; a malformed one would end with
  // status 2 and not 1.
  const char *now;
};

// Carries the row type only; the shipped file is read afresh in each case.
class ShippedScenario : public ::testing::TestWithParam<Changed> {};

// Each shipped file passes in its own test; here one expectation in it is
// changed and the run must fail at that line.
TEST_P(ShippedScenario, FailsAtTheLineOfAnExpectationChanged) {
  const Changed &c = GetParam();
  // A file that cannot be opened reads as empty text, so the search below finds nothing and the
  // assertion there reports it. The shipped file is only read; the changed text goes to a scratch
  // file.
  std::ifstream in(std::string(KX_EXAMPLES_DIR) + "/" + c.file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const auto at = text.find(c.was);
  ASSERT_NE(at, std::string::npos) << c.file << " has no " << c.was;
  const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  // The length removed is that of the old text, as the new one may be shorter: "high: 13.3333us"
  // gives way to "high: 12us".
  text.replace(at, std::string(c.was).size(), c.now);
  const auto run = run_scenario(c.image, text);
  EXPECT_EQ(run.status, 1) << run.errors;
  EXPECT_EQ(run.errors.rfind("kx sim: FILE:" + std::to_string(line) + ": ", 0), 0u) << run.errors;
}

// The cases are named after their image, so an image can appear here once. A second row for the
// same image would need another name generator.
INSTANTIATE_TEST_SUITE_P(
    Files, ShippedScenario,
    ::testing::Values(
        Changed{"blinkrepeat", "kx5810-eval/blinkrepeat/scenario.yaml", "high: 500ms", "high: 400ms"},
        Changed{"twinduty", "kx5810-eval/twinduty/scenario.yaml", "high: 13.3333us", "high: 12us"},
        Changed{"pressflag", "kx5810-eval/pressflag/scenario.yaml", "{pin: PF4, level: 1}", "{pin: PF0, level: 1}"},
        Changed{"voltscan", "kx5810-eval/voltscan/scenario.yaml", "AIN1 = 0.99V", "AIN1 = 1.00V"},
        Changed{"huecycle", "kx4420-eval/huecycle/scenario.yaml", "{pin: PF2, level: 1}", "{pin: PF2, level: 0}"},
        Changed{"presspost", "kx5810-eval/presspost/scenario.yaml", "period: 900ms", "period: 1s"}),
    [](const auto &info) { return std::string(info.param.image); });

// ---- virtual time -------------------------------------------------------------

// A signal set by a step starts when the step runs: the ramp is at 0 V then.
TEST(Scenario, SetAinTakesASignalFromTheStepsInstant) {
  // A ramp counted from the start of the run would be halfway, at 1.65 V, after the 500 ms delay,
  // and the first pattern, which accepts readings up to 0.39, would fail. Counted from the step it
  // has risen by about 0.05 V at the end of the 15 ms. One second later it has reached its top;
  // 3.3 V is shown as 3.29, just as 2.5 V is shown as 2.49 in the SetAin case.
  const auto run = run_scenario("voltscan",
                                "steps:\n  - delay: 500ms\n  - set-ain: {input: 1, signal: 'ramp:0,3.3,1s'}\n"
                                "  - expect-console: {matches: '^AIN1 = 0.[0-3]\\dV$', within: 15ms}\n"
                                "  - delay: 1s\n  - expect-console: {matches: '^AIN1 = 3.29V$', within: 15ms}\n");
  EXPECT_EQ(run.status, 0) << run.errors << run.output;
  // The trace records the signal in the same words as the step gave it.
  EXPECT_NE(run.trace.find("\"ev\":\"ain\",\"input\":1,\"signal\":\"ramp:0,3.3,1s\""), std::string::npos);
}

TEST(Scenario, TheRunLastsAsLongAsItsSteps) {
  // A press with a hold takes up its hold time, so the steps add up to 1 s + 250 ms = 1250 ms.
  const auto run = run_scenario("tickstrobe", "steps:\n  - delay: 1s\n  - press: SW1\n    hold: 250ms\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  // To the end of the bus access under way at the time.
  EXPECT_GE(end_of(run), 1250 * kMs);
  // The overrun allowed is 1 us.
  EXPECT_LT(end_of(run), 1250 * kMs + 1'000);
}

TEST(Scenario, AWaitEndsWithinTenMicrosecondsOfWhatItWaitedFor) {
  const auto run = run_scenario("blinkrepeat", "steps:\n  - wait-console: \"LEDs: On\\r\\n\"\n    timeout: 1s\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto bytes = run.of("uart");
  ASSERT_FALSE(bytes.empty());
  // The text is 10 bytes long with its line end, and it must be the last thing sent: the run stops
  // at the match and not at the 1 s limit. The status asserted above means the text was shown, so
  // the console holds at least 10 bytes and the subtraction cannot wrap.
  EXPECT_EQ(run.console().substr(run.console().size() - 10), "LEDs: On\r\n");
  EXPECT_GE(end_of(run), bytes.back().t);
  // Ten microseconds for noticing the match, and 1 us more for a bus access under way, as in the
  // test above.
  EXPECT_LT(end_of(run), bytes.back().t + 11'000);
}

TEST(Scenario, TheStepsSeeWhatARunWithoutThemDoes) {
  // Looking at the board between slices changes nothing it does.
  const auto judged = run_scenario("twinduty", "steps:\n  - wait-console: \"never\"\n    timeout: 450ms\n");
  // The same image for the same 450 ms, but with no step looking at it.
  const auto plain = kxtest::run_image("twinduty", {"--for", "450ms"});
  // Failure is the intended end here: waiting for text that does not come keeps the runner
  // checking the console for the full 450 ms, so both traces cover the same span.
  ASSERT_EQ(judged.status, 1);
  ASSERT_EQ(plain.status, 0);
  // Asserted before the loop, which uses one index for both lists.
  ASSERT_EQ(judged.events.size(), plain.events.size());
  for (std::size_t i = 0; i < plain.events.size(); ++i) {
    // Assertions stop at the first event that differs, as those after it would mostly repeat the
    // same shift.
    ASSERT_EQ(judged.events[i].t, plain.events[i].t) << "event " << i;
    ASSERT_EQ(judged.events[i].ev, plain.events[i].ev) << "event " << i;
    ASSERT_EQ(judged.events[i].pin, plain.events[i].pin) << "event " << i;
    ASSERT_EQ(judged.events[i].level, plain.events[i].level) << "event " << i;
    ASSERT_EQ(judged.events[i].byte, plain.events[i].byte) << "event " << i;
  }
}

// ---- a scenario among the runner's other endings ------------------------------------

// The firmware stopping in a fault handler says more than the step it made
// fail: the halt's status wins, and both reasons are given.
TEST(Scenario, AHaltInAFaultHandlerOutranksTheFailedStep) {
  const auto run = run_scenario("mishap",
                                "steps:\n  - delay: 50ms\n  - press: SW1\n    hold: 10ms\n"
                                "  - wait-console: \"never\"\n    timeout: 100ms\n");
  // 3 is the status of a halt; the failed step alone would have given 1.
  EXPECT_EQ(run.status, 3) << run.errors;
  // The step's message and the halt's are both in the errors, so they are searched for and not
  // compared from the start as in the tests above.
  EXPECT_NE(run.errors.find("FILE:5: step 3 (wait-console) failed"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("the processor had stopped in FaultISR"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("the firmware stopped in FaultISR"), std::string::npos) << run.errors;
}

// The parameter is the whole scenario text: one step that merely lets time pass, and one that is
// waiting to be judged.
class ScenarioInterrupted : public ::testing::TestWithParam<const char *> {};

// Ctrl-C ends a scenario as it ends any run: every output complete, at the
// time reached, and no step judged on the way out.
TEST_P(ScenarioInterrupted, ByCtrlCClosesTheOutputsAndExits130) {
  const std::string steps = runnertest::scratch("long.yaml");
  std::ofstream(steps) << GetParam();
  const std::string trace = runnertest::scratch("interrupted.jsonl");
  // Started as a child and not through run_image, because the signal has to be sent while the run
  // is still going on.
  runnertest::Child run("twinduty", {"--scenario", steps, "--trace", trace});
  // Seeing this line shows that the firmware is running. A signal sent earlier could arrive before
  // the scenario had begun.
  ASSERT_TRUE(run.wait_for("Timer 0B Duty Cycle: 75%", 30)) << run.output();
  run.signal(SIGINT);
  // 130 is the shell's convention for an end by signal: 128 plus 2, the number of SIGINT.
  EXPECT_EQ(run.finish(), 130) << run.errors();
  // The interrupted wait has not seen its text, but its timeout has not passed either, so it must
  // not be reported as failed.
  EXPECT_EQ(run.errors().find("failed"), std::string::npos) << run.errors();
  const auto events = kxtest::read_trace(trace);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().ev, "end");
  // The trace ends at the virtual time reached, and more than 200 ms shows that the run had got
  // well under way.
  EXPECT_GT(events.back().t, 200 * kMs);
}

// The names go by position, so a third value would also be called "Wait" and clash; extend the
// generator along with the list.
INSTANTIATE_TEST_SUITE_P(Steps, ScenarioInterrupted,
                         ::testing::Values("steps:\n  - delay: 600s\n",
                                           "steps:\n  - wait-console: \"never\"\n    timeout: 600s\n"),
                         [](const auto &info) { return info.index == 0 ? "Delay" : "Wait"; });

// ---- malformed files -------------------------------------------------------------

struct Malformed {
  const char *name;
  // Chooses the board the names are checked against: PN0 is a pin of the kx5810-eval board but not
  // of the kx4420-eval board that huecycle runs on.
  const char *image;
  const char *text;
  int line;
  std::string says;
};

class ScenarioRefuses : public ::testing::TestWithParam<Malformed> {};

// Status 2 together with an empty trace tells a refusal from a step that failed at run time, which
// gives 1 and leaves events behind.
TEST_P(ScenarioRefuses, WithStatusTwoAndTheLineBeforeTheBoardStarts) {
  const Malformed &c = GetParam();
  const auto run = run_scenario(c.image, c.text);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.events.empty()) << "nothing may run";
  EXPECT_EQ(run.errors.rfind("kx sim: FILE:" + std::to_string(c.line) + ": ", 0), 0u) << run.errors;
  // One line of output, so a single mistake is reported and not a list.
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
}

// Several rows sit on a limit. A tolerance of 1000us equals the 1ms period and is refused, which
// also shows that durations are compared by length and not by spelling. The button rows need the
// steps followed in order without running them: a press without a hold keeps SW1 down until its
// release, so a second press is refused, while a press with a hold lets go by itself, so a later
// release has nothing to release.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioRefuses,
    ::testing::Values(
        Malformed{"UnknownStep", "frame", "steps:\n  - delay: 1s\n  - wait-consol: \"x\"\n", 3,
                  "unknown step 'wait-consol'"},
        Malformed{"DurationWithASpace", "frame", "steps:\n  - delay: 5 s\n", 2, "'5 s' is not a duration"},
        Malformed{"DurationWithoutUnit", "frame", "steps:\n  - delay: 1s\n  - wait-console: x\n    timeout: 5\n", 4,
                  "timeout: '5' is not a duration"},
        Malformed{"UnknownPin", "frame", "steps:\n  - expect-pin: {pin: PZ0, level: 1}\n", 2,
                  "the kx5810-eval board has no pin 'PZ0'"},
        Malformed{"PinBeyondThePort", "frame", "steps:\n  - expect-period:\n      pin: PN8\n      period: 1s\n", 3,
                  "no pin 'PN8'"},
        Malformed{"PortTheSmallPartLacks", "huecycle", "steps:\n  - expect-pin: {pin: PN0, level: 1}\n", 2,
                  "the kx4420-eval board has no pin 'PN0'"},
        Malformed{"UnknownButton", "frame", "steps:\n  - press: SW3\n", 2, "the kx5810-eval board has no button 'SW3'"},
        Malformed{"NoButtonsOnTheRgbBoard", "huecycle", "steps:\n  - press: SW1\n    hold: 50ms\n", 2,
                  "the kx4420-eval board has no button 'SW1'"},
        Malformed{"VoltageAbove3V3", "frame", "steps:\n  - set-ain: {input: 0, volts: 3.31}\n", 2,
                  "volts: 3.31 is out of range (0 to 3.3 V)"},
        Malformed{"NegativeVoltage", "frame", "steps:\n  - set-ain:\n      input: 0\n      volts: -0.1\n", 4,
                  "volts: -0.1 is out of range"},
        Malformed{"VoltsWithAUnit", "frame", "steps:\n  - set-ain: {input: 0, volts: 1.2V}\n", 2,
                  "'1.2V' is not a number"},
        Malformed{"SignalMalformed", "frame", "steps:\n  - set-ain: {input: 0, signal: 'sine:1,2'}\n", 2,
                  "signal: 'sine:1,2' is not sine:OFFSET,AMPLITUDE,FREQ[,PHASE]"},
        Malformed{"VoltsAndSignal", "frame", "steps:\n  - set-ain: {input: 0, volts: 1, signal: 'ramp:0,1,1s'}\n", 2,
                  "volts or a signal, not both"},
        Malformed{"NoSuchAnalogInput", "frame", "steps:\n  - set-ain: {input: 4, volts: 1}\n", 2,
                  "no analog input 4 (it has 0 to 3)"},
        Malformed{"NoAnalogInputsOnTheRgbBoard", "huecycle", "steps:\n  - set-ain: {input: 0, volts: 1}\n", 2,
                  "no analog input 0 (it has none)"},
        Malformed{"LevelNotABit", "frame", "steps:\n  - expect-pin: {pin: PN0, level: 2}\n", 2,
                  "level: 2 is not 0 or 1"},
        Malformed{"YamlIndentation", "frame", "steps:\n  - delay: 1s\n   - delay: 2s\n", 3, "not valid YAML"},
        Malformed{"YamlUnclosedFlowMap", "frame",
                  "name: x\nsteps:\n  - delay: 1s\n  - expect-pin: {pin: PN0, level: 1]\n", 4,
                  "not valid YAML: illegal flow end"},
        Malformed{"YamlTabIndentation", "frame", "steps:\n  - delay: 1s\n\t- delay: 1s\n", 3, "not valid YAML"},
        Malformed{"YamlUnknownEscape", "frame", "steps:\n  - wait-console: \"LED\\q\"\n", 2, "not valid YAML"},
        Malformed{"UnknownParameter", "frame", "steps:\n  - press: SW1\n    hlod: 50ms\n", 3,
                  "press has no parameter 'hlod' (it takes button, hold)"},
        Malformed{"StepWithoutItsDash", "frame", "steps:\n  - press: SW1\n    delay: 50ms\n", 3,
                  "each step starts with its own '-'"},
        Malformed{"ParameterTwice", "frame", "steps:\n  - press: SW1\n    hold: 50ms\n    hold: 60ms\n", 4,
                  "'hold' given twice"},
        Malformed{"ParameterMissing", "frame", "steps:\n  - delay: 1s\n  - expect-pin: {pin: PN0}\n", 3,
                  "expect-pin needs 'level'"},
        Malformed{"NotARegularExpression", "frame", "steps:\n  - expect-console: {matches: '(On'}\n", 2,
                  "'(On' is not a regular expression"},
        Malformed{"PressOfAButtonHeldDown", "frame", "steps:\n  - press: SW1\n  - delay: 1s\n  - press: SW1\n", 4,
                  "SW1 is still held down from line 2"},
        Malformed{"ReleaseWithoutPress", "frame", "steps:\n  - press: SW1\n    hold: 5ms\n  - release: SW1\n", 4,
                  "SW1 is not held down"},
        Malformed{"HoldOfNoTime", "frame", "steps:\n  - press: SW1\n    hold: 0s\n", 3,
                  "hold: '0s' holds the button for no time"},
        Malformed{"ZeroCycles", "frame", "steps:\n  - expect-period: {pin: PL4, period: 1ms, cycles: 0}\n", 2,
                  "cycles: 0 is not from 1 to 1000000"},
        Malformed{"ZeroPeriod", "frame", "steps:\n  - expect-period: {pin: PL4, period: 0s}\n", 2, "longer than 0s"},
        Malformed{"HighLongerThanThePeriod", "frame", "steps:\n  - expect-period: {pin: PL4, period: 1ms, high: 2ms}\n",
                  2, "high: 2ms is longer than the period, 1ms"},
        Malformed{"ToleranceAsLongAsThePeriod", "frame",
                  "steps:\n  - expect-period: {pin: PL4, period: 1ms, tolerance: 1000us}\n", 2,
                  "tolerance: 1000us is not shorter than the period, 1ms"},
        Malformed{"DelayShorterThanANanosecond", "frame", "steps:\n  - delay: 0.5ns\n", 2,
                  "'0.5ns' is shorter than 1ns"},
        Malformed{"StepAsAList", "frame", "steps:\n  - [delay, 1s]\n", 2, "a step is a map"},
        Malformed{"UnknownTopLevelKey", "frame", "name: x\nstep:\n  - delay: 1s\n", 2, "unknown key 'step'"},
        Malformed{"NoSteps", "frame", "name: nothing to do\n", 1, "no 'steps:'"},
        Malformed{"EmptyFile", "frame", "", 1, "a scenario is a map"},
        Malformed{"EmptyStepList", "frame", "steps: []\n", 1, "'steps' is a list of steps"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Scenario, AMalformedFileTruncatesNoOutput) {
  // The file exists with contents before the run and is then named as the console output.
  const std::string keep = runnertest::scratch("keep.txt");
  std::ofstream(keep) << "data\n";
  // "soon" is not a duration, so the scenario is refused while its options are otherwise in order.
  const auto run = run_scenario("frame", "steps:\n  - delay: soon\n", {"--console", keep});
  EXPECT_EQ(run.status, 2);
  std::ifstream in(keep);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // Had the output been opened for writing before the scenario was checked, the old contents would
  // be gone.
  EXPECT_EQ(text, "data\n");
}

struct Refused {
  const char *name;
  // The full command line behind the image. These cases skip run_scenario, which would add a
  // --scenario option with a file that exists.
  std::vector<std::string> args;
  std::string says;
};

// Carries the row type only, like the other fixtures.
class ScenarioOptionRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(ScenarioOptionRefused, WithStatusTwo) {
  const auto run = kxtest::run_image("frame", GetParam().args);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.events.empty());
  // Just the piece is searched for, with no "FILE:" and line in front, as the mistake is in the
  // options and not in a scenario.
  EXPECT_NE(run.errors.find(GetParam().says), std::string::npos) << run.errors;
}

// The last two rows name a file that does not exist as well, yet the message has to mention the
// option that clashes with --scenario; a complaint about the file alone would not do.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioOptionRefused,
    ::testing::Values(Refused{"NoSuchFile", {"--scenario", "/nonexistent/s.yaml"}, "cannot read '/nonexistent/s.yaml'"},
                      Refused{"EmptyName", {"--scenario", ""}, "--scenario: the file name is empty"},
                      Refused{"WithADuration", {"--scenario", "/nonexistent/s.yaml", "--for", "1s"}, "--for"},
                      Refused{"WithRealtime", {"--realtime", "--scenario", "/nonexistent/s.yaml"}, "--realtime"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
