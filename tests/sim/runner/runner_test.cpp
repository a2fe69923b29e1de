// The runner: its options, its refusals, its trace.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "sim/runner/options.h"
#include "tests/support/run_image.h"

namespace {

using kxtest::run_image;

// The halt is reported as one event, yet the trace still runs on to the full `--for` time: its
// last event is `end` at 2 ms, 2'000'000 ns.
TEST(Runner, FrameImageTakesItsInterruptAndStopsWhereItSays) {
  const auto run = run_image("frame", {"--for", "2ms"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto halts = run.of("halt");
  ASSERT_EQ(halts.size(), 1u);
  EXPECT_EQ(halts[0].where, "frame: interrupt taken once");
  ASSERT_FALSE(run.events.empty());
  EXPECT_EQ(run.events.back().ev, "end");
  EXPECT_EQ(run.events.back().t, 2'000'000u);
}

// The results are compared as optionals. An empty one equals no duration, so a refused text fails
// its line here and nothing is dereferenced.
TEST(Runner, DurationsParseInTheirUnits) {
  using sim::runner::parse_duration;
  EXPECT_EQ(parse_duration("500ms"), sim::from_ms(500));
  EXPECT_EQ(parse_duration("2s"), sim::from_ms(2000));
  EXPECT_EQ(parse_duration("1500us"), sim::from_us(1500));
  EXPECT_EQ(parse_duration("1.5s"), sim::from_ms(1500));
  EXPECT_EQ(parse_duration("250ns"), sim::from_ns(250));
  // Read as decimals, to the nearest nanosecond: no binary fraction creeps in.
  EXPECT_EQ(parse_duration("0.000000001s"), sim::from_ns(1));
  // 20.0083 us is 20008.3 ns, which goes down to 20008.
  EXPECT_EQ(parse_duration("20.0083us"), sim::from_ns(20008));
  // An exact half goes up: 1.5 ns becomes 2.
  EXPECT_EQ(parse_duration("1.5ns"), sim::from_ns(2));
  EXPECT_EQ(parse_duration(".5ms"), sim::from_us(500));
  // Zero is a valid duration to the parser and must stay distinct from a refusal, which is an
  // empty optional.
  EXPECT_EQ(parse_duration("0s"), 0u);
  // The longest duration the runner takes, 10^15 ns; the refusal table below has 1000001s turned
  // down.
  EXPECT_EQ(parse_duration("1000000s"), sim::from_ms(1'000'000'000));
  // In turn: no number, no unit, an unknown unit, signs, an exponent, hexadecimal, the words a
  // floating-point parser would accept, a second point, the unit first, a point without digits,
  // and a leading space.
  for (const char *bad :
       {"", "ms", "5", "5m", "-1s", "+1s", "1e3ms", "0x10ms", "infs", "nans", "1.2.3s", "s5", ".s", " 5s"})
    EXPECT_FALSE(parse_duration(bad).has_value()) << bad;
}

// The options of a command line `image WORDS...`.
std::optional<sim::runner::Options> parse(std::vector<std::string> words) {
  // The options parser gets an argv as main does, so a word for the program's name has to come
  // first.
  words.insert(words.begin(), "image");
  std::vector<char *> argv;
  // The pointers lead into the strings of `words`, so they are taken only after the insert above,
  // which may move those strings. `words` is a copy owned by this call and outlives the parse.
  for (auto &w : words) argv.push_back(w.data());
  // The message is dropped: callers learn only whether the line was accepted. The refusal table
  // below checks the wording through whole runs.
  std::string error;
  return sim::runner::parse_options(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(Runner, GdbOptionsGiveThePortAndWhatHappensWhenGdbLeaves) {
  const auto plain = parse({});
  ASSERT_TRUE(plain);
  // No port at all means no debug server was asked for. That differs from port 0, which
  // `--gdb-port-file` gives further down.
  EXPECT_FALSE(plain->gdb_port);
  const auto stop = parse({"--core", "arm", "--gdb", "3333"});
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->gdb_port, 3333);
  EXPECT_FALSE(stop->gdb_run_on);
  // The options come in the reverse order here. `--gdb-detach` needs a debug server and `--gdb`
  // needs the arm core, so such rules can be judged only once the whole line has been read.
  const auto run = parse({"--gdb-detach", "run", "--gdb", "65535", "--core", "arm"});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->gdb_port, 65535);
  EXPECT_TRUE(run->gdb_run_on);
  const auto stay = parse({"--core", "arm", "--gdb", "1", "--gdb-detach", "stop"});
  ASSERT_TRUE(stay);
  EXPECT_FALSE(stay->gdb_run_on);
  // A free port, told through a file.
  const auto free = parse({"--core", "arm", "--gdb-port-file", "port.txt", "--gdb-detach", "run"});
  ASSERT_TRUE(free);
  // Port 0 stands for a free port here, though a typed `--gdb 0` is refused in the table below.
  EXPECT_EQ(free->gdb_port, 0);
  EXPECT_EQ(free->gdb_port_file, "port.txt");
  EXPECT_TRUE(free->gdb_run_on);
}

TEST(Runner, WebOptionTakesAPortOrNone) {
  EXPECT_FALSE(parse({})->web_port);
  // The port is optional, so the word after `--web` must be looked at before it is taken:
  // `--quiet` stays an option of its own. A single dash is not enough for that, as `-1` is refused
  // below as a bad port number.
  const auto free_port = parse({"--web", "--quiet"});
  ASSERT_TRUE(free_port);
  EXPECT_EQ(free_port->web_port, 0);
  EXPECT_TRUE(free_port->quiet);
  EXPECT_EQ(parse({"--web"})->web_port, 0);
  EXPECT_EQ(parse({"--web", "8080", "--for", "1s"})->web_port, 8080);
  // A page's run goes on until it is ended, as a realtime one does.
  EXPECT_EQ(sim::runner::run_end(*parse({"--web", "0"})), sim::kNever);
}

// A port that another program listens on: the run is refused before it
// starts, and leaves its output files as they were.
TEST(Runner, WebOnAPortInUseIsRefusedBeforeAnyOutputIsTouched) {
  const int taken = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(taken, 0);
  // The zeroed address leaves the port at 0, so bind picks a free one and the test cannot collide
  // with a port already in use. getsockname then tells which it was.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr *>(&addr), size), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr *>(&addr), &size), 0);
  const std::string port = std::to_string(ntohs(addr.sin_port));
  const std::string console = ::testing::TempDir() + "/kept.txt";
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // the runner starts.
  std::ofstream(console) << "an earlier run's console";
  const auto run = run_image("frame", {"--web", port, "--console", console});
  // The socket is held until the run is over; closed earlier, the port would be free and the run
  // would start.
  close(taken);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.errors.find("--web: cannot listen on 127.0.0.1:" + port), std::string::npos) << run.errors;
  EXPECT_EQ(kxtest::detail::slurp(console), "an earlier run's console");
}

struct BadInput {
  // This becomes the last part of the test's name, so it must be unique in the table and made of
  // letters and digits only.
  const char *name;
  std::vector<std::string> args;
  std::string names;  // what the one line must mention
};

class RunnerRefuses : public ::testing::TestWithParam<BadInput> {};

TEST_P(RunnerRefuses, WithOneLineAndStatusTwoBeforeRunning) {
  const auto run = run_image("frame", GetParam().args);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.events.empty()) << "nothing may run";
  // Exactly one newline: a second line of explanation, or a message without its line end, fails.
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  EXPECT_NE(run.errors.find(GetParam().names), std::string::npos) << run.errors;
}

// The press cases fix the edges. A press must come before the end, so SW1@2s is refused in a 2s
// run. A button counts as held up to and including its release: SW2 pressed at 1s for 500ms is let
// go at 1500ms, and a press at 1500ms is refused. The order on the command line does not matter,
// and a press of another button in between does not end a hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerRefuses,
    ::testing::Values(
        BadInput{"UnknownOption", {"--bogus"}, "--bogus"}, BadInput{"MalformedDuration", {"--for", "soon"}, "soon"},
        BadInput{"MissingValue", {"--for"}, "--for"}, BadInput{"UnknownButton", {"--press", "SW3@1s"}, "SW3"},
        BadInput{"PressWithoutTime", {"--press", "SW1"}, "BUTTON@TIME"},
        BadInput{"MalformedPressTime", {"--press", "SW1@later"}, "later"},
        BadInput{"MalformedHold", {"--press", "SW1@1s:long"}, "long"},
        BadInput{"VoltageAbove3V3", {"--ain", "0=3.4"}, "3.4"}, BadInput{"NegativeVoltage", {"--ain", "0=-1"}, "-1"},
        BadInput{"NoSuchInput", {"--ain", "4=1.0"}, "4=1.0"}, BadInput{"NegativeZeroVoltage", {"--ain", "0=-0"}, "-0"},
        BadInput{"MalformedSignal", {"--ain", "0=sine:1.65"}, "sine:OFFSET,AMPLITUDE,FREQ"},
        BadInput{"UnknownSignal", {"--ain", "1=saw:0,1,2"}, "saw:0,1,2"},
        BadInput{"SignalFileMissing", {"--ain", "0=file:/nonexistent/in.csv"}, "/nonexistent/in.csv"},
        BadInput{"SignalFileIsADirectory", {"--ain", "0=file:/"}, "'/' is not a file"},
        BadInput{"InputSetTwice", {"--ain", "0=1", "--ain", "0=2"}, "'0=2' sets input 0 again"},
        BadInput{"DurationGivenTwice", {"--for", "1s", "--for", "2s"}, "--for: given twice"},
        BadInput{"DurationShorterThanANanosecond", {"--for", "0.5ns"}, "'0.5ns' is shorter than 1ns"},
        BadInput{"PressShorterThanANanosecond", {"--press", "SW1@0.0000000005s"}, "shorter than 1ns"},
        BadInput{"DurationBeyondTheLongest", {"--for", "1000001s"}, "longer than 1000000s"},
        BadInput{"ScenarioIsADirectory", {"--scenario", "/"}, "cannot read '/': it is a directory"},
        BadInput{"UnwritableConsole", {"--console", "/nonexistent/dir/out"}, "/nonexistent/dir/out"},
        BadInput{"UnwritableVcd", {"--vcd", "/nonexistent/dir/w.vcd"}, "/nonexistent/dir/w.vcd"},
        BadInput{"EmptyTraceName", {"--trace", ""}, "--trace"},
        BadInput{"EmptyConsoleName", {"--console", ""}, "--console"}, BadInput{"EmptyVcdName", {"--vcd", ""}, "--vcd"},
        // Inputs that cannot act.
        BadInput{"PressAtTheEnd", {"--for", "2s", "--press", "SW1@2s"}, "SW1@2s"},
        BadInput{"PressAfterTheEnd", {"--for", "2s", "--press", "SW1@5s"}, "SW1@5s"},
        BadInput{"PressAfterTheDefaultEnd", {"--press", "SW2@10s"}, "SW2@10s"},
        BadInput{"PressWhileHeld", {"--press", "SW1@1s:500ms", "--press", "SW1@1.2s"}, "SW1@1.2s"},
        BadInput{"PressWhileHeldGivenFirst", {"--press", "SW1@1.2s", "--press", "SW1@1s:500ms"}, "SW1@1.2s"},
        BadInput{"PressAtTheRelease", {"--press", "SW2@1s:500ms", "--press", "SW2@1500ms"}, "SW2@1500ms"},
        BadInput{
            "PressWhileHeldPastAnother", {"--press", "SW1@1s:5s", "--press", "SW2@2s", "--press", "SW1@3s"}, "SW1@3s"},
        // The debug server's options.
        BadInput{"GdbPortNotANumber", {"--gdb", "near"}, "near"}, BadInput{"GdbPortZero", {"--gdb", "0"}, "'0'"},
        BadInput{"GdbPortTooLarge", {"--gdb", "65536"}, "65536"},
        BadInput{"GdbPortFraction", {"--gdb", "33.5"}, "33.5"},
        BadInput{"GdbDetachWithoutGdb", {"--gdb-detach", "run"}, "--gdb PORT"},
        BadInput{"GdbDetachUnknown", {"--gdb", "3333", "--gdb-detach", "later"}, "later"},
        BadInput{"GdbPortAndPortFile", {"--gdb", "3333", "--gdb-port-file", "p"}, "--gdb PORT"},
        BadInput{"GdbPortFileEmptyName", {"--gdb-port-file", ""}, "--gdb-port-file"},
        BadInput{"GdbPortFileOnTheHostCore", {"--gdb-port-file", "p"}, "arm core"},
        BadInput{"GdbOnTheHostCore", {"--gdb", "3333"}, "arm core"},
        // The page's server.
        BadInput{"WebPortTooLarge", {"--web", "65536"}, "65536"},
        BadInput{"WebPortNotANumber", {"--web", "near"}, "near"},
        BadInput{"WebPortNegative", {"--web", "-1"}, "--web: '-1' is not a port number"},
        BadInput{"WebWithAScenario", {"--web", "--scenario", "steps.yaml"}, "--web"},
        BadInput{"WebWithGdb", {"--web", "--core", "arm", "--gdb", "3333"}, "--web"}),
    [](const auto &info) { return info.param.name; });

}  // namespace

namespace {

std::string slurp(const std::string &path) { return kxtest::detail::slurp(path); }

// A capture that cannot be read stops the run before anything is written.
TEST(Runner, ABadCaptureIsRefusedBeforeAnyOutputIsTouched) {
  const struct {
    const char *rows, *names;
  } cases[] = {{"0,1.0\n0.2,1.1\n0.1,1.2\n", "line 3: the time goes backwards"},
               {"time,volts\n0,1.0\n0.1,one\n", "line 3: '0.1,one' is not a time and a voltage"}};
  for (const auto &c : cases) {
    const std::string capture = ::testing::TempDir() + "/bad-capture.csv", console = ::testing::TempDir() + "/kept.txt";
    // Both cases use the same two paths; opening the streams truncates the files, so nothing is
    // left over from the case before.
    std::ofstream(capture) << c.rows;
    std::ofstream(console) << "an earlier run's console";
    const auto run = run_image("frame", {"--ain", "0=file:" + capture, "--console", console});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.events.empty());
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_NE(run.errors.find(c.names), std::string::npos) << run.errors;
    EXPECT_EQ(slurp(console), "an earlier run's console");
  }
}

TEST(Runner, ConsoleFileHoldsTheBytesExactlyAsSent) {
  const std::string path = ::testing::TempDir() + "/console.bin";
  const auto run = run_image("tickstrobe", {"--for", "50ms", "--console", path});
  ASSERT_EQ(run.status, 0) << run.errors;
  // The carriage returns must survive, so neither the runner nor the reader may translate line
  // ends.
  EXPECT_EQ(slurp(path), "Periodic timer example.\r\nLED Blink Rate: 5 Hz.\r\n");
  EXPECT_EQ(slurp(path), run.console());
}

TEST(Runner, VcdDeclaresEveryDrivenPinAndDumpsItsChangesInTime) {
  const std::string path = ::testing::TempDir() + "/pins.vcd";
  const auto run = run_image("tickstrobe", {"--for", "450ms", "--vcd", path});
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string vcd = slurp(path);
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // file begins with the time scale.
  EXPECT_EQ(vcd.rfind("$timescale 1ns $end\n", 0), 0u);
  // Each pin of the trace is declared once, and the last time stamp is the end.
  for (const std::string pin : {"PN0", "PN1", "PF0", "PF4", "PA1"})
    EXPECT_NE(vcd.find(" " + pin + " $end\n"), std::string::npos) << pin;
  EXPECT_NE(vcd.find("$enddefinitions $end\n"), std::string::npos);
  // 450 ms is 450'000'000 ns; with the `#` and the newline that makes the 11 characters taken from
  // the end.
  EXPECT_EQ(vcd.substr(vcd.size() - 11), "#450000000\n");
  // The PN0 toggles of the trace appear at their times.
  const auto toggles = run.pin("PN0");
  // Without enough toggles the loop below would pass having checked little or nothing.
  ASSERT_GE(toggles.size(), 3u);
  for (const auto &e : toggles) {
    // The newline belongs to the search: without it, `#1000` would also be found inside `#10000`.
    const std::string stamp = '#' + std::to_string(e.t) + '\n';
    EXPECT_NE(vcd.find(stamp), std::string::npos) << e.t;
  }
}

TEST(Runner, SpeedReportNamesTheImage) {
  const auto run = run_image("frame", {"--for", "10ms", "--speed"});
  ASSERT_EQ(run.status, 0) << run.errors;
  // The report must be the first thing on standard output. The figure itself depends on the
  // machine, so only the text around it is checked.
  EXPECT_EQ(run.output.rfind("sim.frame.speed: ", 0), 0u) << run.output;
  EXPECT_NE(run.output.find(" virtual-s/wall-s\n"), std::string::npos);
}

}  // namespace
