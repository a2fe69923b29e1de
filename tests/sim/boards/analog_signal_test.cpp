// The signals an analog input can carry: their values at known instants,
// and the signals and captures refused.
#include "sim/boards/analog_signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using sim::parse_analog_signal;

// Instants are passed to at() in nanoseconds, so 4 * kMs is 4 ms, a quarter of the 16 ms period of
// a 62.5 Hz sine.
constexpr std::uint64_t kMs = 1'000'000;

struct Known {
  std::string description;
  std::uint64_t ns;
  double volts;
};

TEST(AnalogSignal, TakesItsValuesAtTheGivenInstants) {
  // The expected volts follow from the period. The sine's trough at 12 ms is 1.65 - 1.0 = 0.65. A
  // duty of 0.2 at 100 Hz is high for 2 ms of 10, and the instant 2 ms itself is already low. The
  // triangle at 10 Hz peaks halfway through its 100 ms, and a quarter of the 1 s ramp gives 3.3 /
  // 4 = 0.825.
  const Known cases[] = {
      {"1.25", 123 * kMs, 1.25},
      {"sine:1.65,1.0,62.5", 0, 1.65},
      {"sine:1.65,1.0,62.5", 4 * kMs, 2.65},  // a quarter period
      {"sine:1.65,1.0,62.5", 12 * kMs, 0.65},
      {"sine:1,0.5,10,90", 0, 1.5},  // phase in degrees
      {"square:0.5,3,100", 4 * kMs, 3},
      {"square:0.5,3,100", 5 * kMs, 0.5},  // half a period: low from here
      {"square:0,1,100,0.2", 1 * kMs, 1},
      {"square:0,1,100,0.2", 2 * kMs, 0},
      {"triangle:0,2,10", 25 * kMs, 1},
      {"triangle:0,2,10", 50 * kMs, 2},
      {"triangle:0,2,10", 75 * kMs, 1},
      {"ramp:0,3.3,1s", 250 * kMs, 0.825},
      {"ramp:3,1,100ms", 50 * kMs, 2},
      {"ramp:0,3.3,1s", 5000 * kMs, 3.3},  // then holding
      {"noise:1.5,0,9", 77, 1.5},          // no spread: the mean
  };
  for (const Known &k : cases) {
    std::string why;
    const auto s = parse_analog_signal(k.description, why);
    // An assertion that ends the test, since the signal is dereferenced next.
    ASSERT_TRUE(s) << k.description << ": " << why;
    EXPECT_NEAR(s->at(k.ns), k.volts, 1e-9) << k.description << " at " << k.ns << " ns";
    EXPECT_EQ(s->description(), k.description);
  }
}

TEST(AnalogSignal, NoiseIsAValueOfItsSeedAndTheInstant) {
  std::string why;
  // The two differ in their seed alone, 3 against 4, so any difference in value comes from it.
  const auto a = parse_analog_signal("noise:1.65,0.5,3", why), b = parse_analog_signal("noise:1.65,0.5,4", why);
  ASSERT_TRUE(a && b);
  double sum = 0, squares = 0;
  int differ = 0;
  constexpr int kN = 20000;
  for (int i = 0; i < kN; ++i) {
    // Steps of 62.5 us: the 20000 samples span 1.25 s.
    const double v = a->at(62'500ULL * i);
    EXPECT_EQ(v, a->at(62'500ULL * i));  // asked again, the same
    differ += v != b->at(62'500ULL * i);
    sum += v;
    squares += v * v;
  }
  // The deviation is the root of the mean square less the squared mean. With 20000 independent
  // samples of spread 0.5, the mean's standard error is about 0.0035, so the 0.02 allowed is more
  // than five of them.
  const double mean = sum / kN, sd = std::sqrt(squares / kN - mean * mean);
  EXPECT_NEAR(mean, 1.65, 0.02);
  EXPECT_NEAR(sd, 0.5, 0.02);
  // A single instant at which both seeds gave the same value would fail this.
  EXPECT_EQ(differ, kN);
}

std::string write(const std::string &name, const std::string &text) {
  const std::string path = ::testing::TempDir() + "/" + name;
  // The stream is a temporary, destroyed at the end of the statement, so the text is flushed and
  // the file closed before a caller has it parsed.
  std::ofstream(path) << text;
  return path;
}

TEST(AnalogSignal, ACaptureIsSteppedOrLinearAndMayRepeat) {
  // Counted from the first row, the rows stand at 0, 100 and 300 ms, unevenly spaced so that the
  // last interval (200 ms) differs from the first.
  const std::string path = write("capture.csv", "time,volts\n1.0,0.5\n1.1,1.5\n1.3,2.5\n");
  std::string why;
  const auto stepped = parse_analog_signal("file:" + path, why);
  ASSERT_TRUE(stepped) << why;
  // Times count from the first row.
  EXPECT_DOUBLE_EQ(stepped->at(0), 0.5);
  // Between the rows at 100 and 300 ms, the earlier one's value holds.
  EXPECT_DOUBLE_EQ(stepped->at(150 * kMs), 1.5);
  EXPECT_DOUBLE_EQ(stepped->at(900 * kMs), 2.5);  // the last row holds
  const auto linear = parse_analog_signal("file:" + path + ":linear", why);
  ASSERT_TRUE(linear) << why;
  EXPECT_NEAR(linear->at(50 * kMs), 1.0, 1e-12);
  // Halfway from 1.5 V at 100 ms to 2.5 V at 300 ms.
  EXPECT_NEAR(linear->at(200 * kMs), 2.0, 1e-12);
  EXPECT_DOUBLE_EQ(linear->at(900 * kMs), 2.5);
  // Repeated: the period is the rows' span and one last interval (0.5 s).
  const auto repeated = parse_analog_signal("file:" + path + ":repeat", why);
  ASSERT_TRUE(repeated) << why;
  // 550 ms is 50 ms into the second period, and 650 ms is 150 ms into it.
  EXPECT_DOUBLE_EQ(repeated->at(550 * kMs), 0.5);
  EXPECT_DOUBLE_EQ(repeated->at(650 * kMs), 1.5);
  const auto both = parse_analog_signal("file:" + path + ":linear:repeat", why);
  ASSERT_TRUE(both) << why;
  // Halfway between 2.5 V at 300 ms and the restart at 500 ms with 0.5 V.
  EXPECT_NEAR(both->at(400 * kMs), 1.5, 1e-12);  // from the last row back to the first
}

TEST(AnalogSignal, AShippedScopeCaptureWithItsHeaderIsRead) {
  std::string why;
  const auto s =
      parse_analog_signal(std::string("file:") + KX_SOURCE_DIR + "/tests/data/scope_capture.csv:linear", why);
  ASSERT_TRUE(s) << why;
  EXPECT_NEAR(s->at(0), 0.2, 1e-12);  // its first row, at -10 ms, is the start
  // In the capture's own time this is 2.5 ms, as its rows start at -10 ms.
  EXPECT_NEAR(s->at(12'500'000), 1.7, 1e-12);
  EXPECT_NEAR(s->at(40 * kMs), 2.6, 1e-12);
}

TEST(AnalogSignal, RefusesWhatIsNoSignalWithOneLine) {
  const std::string backwards = write("backwards.csv", "0,1\n0.2,1\n0.1,2\n");
  const std::string words = write("words.csv", "t,v\n0,1\n0.1,high\n");
  const std::string empty = write("empty.csv", "time,volts\n");
  // Here names is a fragment that the refusal's message must contain, not the whole message.
  const struct {
    std::string description, names;
  } cases[] = {
      {"", "voltage ''"},
      {"3.4", "not from 0 to 3.3 V"},
      {"-0", "not from 0 to 3.3 V"},
      {"sine:1,2", "sine:OFFSET,AMPLITUDE,FREQ[,PHASE]"},
      {"sine:1,2,3,4,5", "sine:OFFSET"},
      {"sine:1,1,0", "FREQ"},
      {"sine:1,-1,5", "AMPLITUDE"},
      {"sine:1,1,nan", "'nan' is not a number"},
      {"square:0,1,10,1.5", "DUTY"},
      {"ramp:0,1,1", "DURATION"},
      {"ramp:0,1,0s", "no time at all"},
      {"noise:1,-0.1", "SD"},
      {"noise:1,0.1,-3", "SEED"},
      {"saw:1,2,3", "is not VOLTS, sine:"},
      {"file:", "needs a PATH"},
      {"file:" + backwards, "line 3: the time goes backwards"},
      {"file:" + words, "line 3: '0.1,high' is not a time and a voltage"},
      {"file:" + empty, "no rows"},
      {"file:/nonexistent/capture.csv", "is not a file"},
      {"file:" + ::testing::TempDir(), "is not a file"},
  };
  for (const auto &c : cases) {
    std::string why;
    EXPECT_FALSE(parse_analog_signal(c.description, why)) << c.description;
    EXPECT_NE(why.find(c.names), std::string::npos) << c.description << ": " << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  }
}

TEST(AnalogSignal, ThePageNamesNoFile) {
  const std::string path = write("page.csv", "0,1\n");
  std::string why;
  // Accepted by default, so the refusal that follows comes from the third argument and not from
  // the file.
  EXPECT_TRUE(parse_analog_signal("file:" + path, why));
  EXPECT_FALSE(parse_analog_signal("file:" + path, why, false));
  EXPECT_NE(why.find("file:"), std::string::npos);
}

}  // namespace
