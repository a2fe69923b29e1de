// Each image for people shows the same things on both cores: every pin
// goes through the same levels and the console carries the same bytes, in
// the same order, with the same inputs. Only the times may differ, and only
// one way: the exact image runs its start-up code and pays for each
// instruction, so each event comes as late as that makes it, never earlier.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/support/image_lists.h"
#include "tests/support/run_image.h"

namespace {

using kxtest::ImageRun;
using kxtest::run_image;

constexpr std::uint64_t kRunNs = 3'000'000'000;
// The start-up code (RAM zeroed at 16 MHz) and the instructions to an event.
constexpr std::uint64_t kMaxLateNs = 3'000'000;

// What an image prints depends on the cycle-level timing of its code, so the
// console and the TX pin that carries it may part between the cores:
// guardedprint's second task prints a line that ends a few microseconds
// before a tick, and its delay counts from that tick or the next one as its
// last instructions take no time or their cycles; mailbag's receiver prints
// the busy sender's record as it holds it at that instant, and the senders'
// turns at a tick follow which of them runs at that cycle.
const std::map<std::string, std::set<std::string>> kTimingDependent = {
    {"guardedprint", {"uart0", "pin PA1"}},
    {"mailbag", {"uart0", "pin PA1"}},
};

struct Step {
  std::uint64_t t;
  int value;
};

// Each pin's levels and the console's bytes, in order, with their times.
std::map<std::string, std::vector<Step>> streams(const ImageRun &run) {
  std::map<std::string, std::vector<Step>> out;
  for (const auto &e : run.events) {
    if (e.ev == "pin") out["pin " + e.pin].push_back({e.t, e.level});
    if (e.ev == "uart") out["uart" + std::to_string(e.port)].push_back({e.t, e.byte});
  }
  return out;
}

class Cores : public ::testing::TestWithParam<std::string> {};

TEST_P(Cores, SameLevelsAndBytesInTheSameOrderOnlyLater) {
  std::vector<std::string> args{"--for", "3s"};
  // The RGB board has no buttons and no analog inputs.
  if (GetParam() != "huecycle")
    args.insert(args.end(), {"--press", "SW1@1s", "--press", "SW2@1500ms:300ms", "--press", "SW1@2600ms:20ms", "--ain",
                             "0=1.2", "--ain", "1=0.7", "--ain", "2=3.3", "--ain", "3=2.05"});
  const auto host = run_image(GetParam(), args, "host");
  const auto arm = run_image(GetParam(), args, "arm");
  ASSERT_EQ(host.status, 0) << host.errors;
  ASSERT_EQ(arm.status, 0) << arm.errors;
  EXPECT_EQ(host.of("halt").size(), arm.of("halt").size());
  EXPECT_EQ(host.of("diag").size(), arm.of("diag").size());

  const auto h = streams(host), a = streams(arm);
  std::set<std::string> names;
  for (const auto &[name, steps] : h) names.insert(name);
  for (const auto &[name, steps] : a) names.insert(name);
  const auto skip = kTimingDependent.find(GetParam());
  for (const auto &name : names) {
    if (skip != kTimingDependent.end() && skip->second.count(name)) continue;
    const auto &hs = h.count(name) ? h.at(name) : std::vector<Step>{};
    const auto &as = a.count(name) ? a.at(name) : std::vector<Step>{};
    ASSERT_LE(as.size(), hs.size()) << name;
    for (std::size_t i = 0; i < as.size(); ++i) {
      ASSERT_EQ(as[i].value, hs[i].value) << name << " event " << i << " at " << hs[i].t << " ns";
      ASSERT_GE(as[i].t, hs[i].t) << name << " event " << i;
      ASSERT_LE(as[i].t, hs[i].t + kMaxLateNs) << name << " event " << i;
    }
    // What the exact image has not shown yet falls in the last stretch of
    // the run, within the start-up code's delay of its end.
    if (as.size() < hs.size()) {
      EXPECT_GT(hs[as.size()].t, kRunNs - kMaxLateNs) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Images, Cores, ::testing::ValuesIn(kxtest::example_images()),
                         [](const auto &info) { return info.param; });

}  // namespace
