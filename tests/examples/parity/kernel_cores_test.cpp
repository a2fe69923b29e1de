// Each image tells the same kernel story on both cores, with the same
// inputs: the host core from the host kernel build, the arm core from the
// exact image watched from outside. Judged on the Trace Event files, in
// the order written, without the times. They differ only where the cores'
// timing does: the exact image runs its start-up code first, so its ticks
// fall about 0.4 ms later against the rest (the ticks are compared on their
// own), and the run's last stretch shows less of it; and in the images whose
// console already differs between the cores (see cores_test.cpp) the tasks
// take their turns at other moments, so each task's calls are compared, in
// its own order.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/support/image_lists.h"
#include "tests/support/run_image.h"

namespace {

using nlohmann::json;

constexpr double kRunUs = 2'000'000;
// An image whose kernel works at a high rate tells enough in a shorter run.
const std::map<std::string, double> kShortRunUs = {{"pacedsample", 300'000}};
// The start-up code and the instructions to an event (as in cores_test.cpp).
constexpr double kMaxLateUs = 3'000;
constexpr int kInterrupts = 2;  // the process id of the interrupts
constexpr int kSysTick = 15;

const std::set<std::string> kTimingDependent = {"guardedprint", "mailbag"};

json kernel_events(const std::string &image, const std::vector<std::string> &args, const std::string &core) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("kx-kcores-" + image + "-" + core + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "kernel.json").string();
  std::vector<std::string> all = args;
  all.insert(all.end(), {"--kernel-trace", file});
  const auto run = kxtest::run_image(image, all, core);
  EXPECT_EQ(run.status, 0) << core << ": " << run.errors;
  const std::string text = kxtest::detail::slurp(file);
  std::filesystem::remove_all(dir);
  return text.empty() ? json::array() : json::parse(text).at("traceEvents");
}

bool is_tick(const json &e) {
  return e.value("name", "") == "tick" || (e.value("pid", 0) == kInterrupts && e.value("tid", 0) == kSysTick);
}

// When an event is over: a slice at its end.
double end_of(const json &e) { return e.value("ts", 0.0) + e.value("dur", 0.0); }

// An event as both cores must write it: no times, and no item size (a
// queue of pointers holds 8-byte items on the host).
json content(json e) {
  e.erase("ts");
  e.erase("dur");
  if (e.contains("args")) e["args"].erase("item size");
  return e;
}

// Two stories that agree up to the stretch at the run's end where the
// exact image lags: everything after their first difference ends there.
void expect_same_until_the_end(const std::vector<json> &host, const std::vector<json> &arm, double run_us,
                               const std::string &what) {
  std::size_t same = 0;
  while (same < host.size() && same < arm.size() && content(host[same]) == content(arm[same])) ++same;
  for (const auto *story : {&host, &arm}) {
    const char *core = story == &host ? "host" : "arm";
    for (std::size_t i = same; i < story->size(); ++i) {
      ASSERT_GE(end_of((*story)[i]), run_us - kMaxLateUs)
          << what << ": the cores part at event " << same << "; " << core << " has " << (*story)[i].dump()
          << (same < host.size() && same < arm.size()
                  ? "\n  host: " + host[same].dump() + "\n  arm:  " + arm[same].dump()
                  : std::string());
    }
  }
  EXPECT_GT(same, 0u) << what;
}

class KernelCores : public ::testing::TestWithParam<std::string> {};

TEST_P(KernelCores, SameKernelStoryOnBothCores) {
  const std::string image = GetParam();
  const double run_us = kShortRunUs.count(image) ? kShortRunUs.at(image) : kRunUs;
  std::vector<std::string> args{"--for", std::to_string(static_cast<long>(run_us)) + "us"};
  // The RGB board has no buttons and no analog inputs; a short run, no presses.
  if (image != "huecycle")
    args.insert(args.end(), {"--ain", "0=1.2", "--ain", "1=0.7", "--ain", "2=3.3", "--ain", "3=2.05"});
  if (image != "huecycle" && run_us == kRunUs)
    args.insert(args.end(), {"--press", "SW1@600ms", "--press", "SW2@1s:300ms", "--press", "SW1@1600ms:20ms"});
  const json host = kernel_events(image, args, "host"), arm = kernel_events(image, args, "arm");
  ASSERT_FALSE(host.empty());
  ASSERT_FALSE(arm.empty());

  // Track names are given once, where a track is first used: the set must agree.
  std::set<std::string> host_tracks, arm_tracks;
  std::map<std::pair<int, int>, std::string> names;
  for (const json &e : host)
    if (e["ph"] == "M")
      host_tracks.insert(e.dump()), names[{e["pid"].get<int>(), e["tid"].get<int>()}] = e["args"].value("name", "");
  for (const json &e : arm)
    if (e["ph"] == "M") arm_tracks.insert(e.dump());
  EXPECT_EQ(host_tracks, arm_tracks);

  const auto story = [](const json &events, const auto &keep) {
    std::vector<json> v;
    for (const json &e : events)
      if (e["ph"] != "M" && keep(e)) v.push_back(e);
    return v;
  };
  expect_same_until_the_end(story(host, is_tick), story(arm, is_tick), run_us, "the ticks");
  if (!kTimingDependent.count(image)) {
    const auto rest = [](const json &e) { return !is_tick(e); };
    expect_same_until_the_end(story(host, rest), story(arm, rest), run_us, "the story");
    return;
  }
  // Each task's and each handler's kernel calls, in its own order.
  std::set<std::pair<int, int>> tracks;
  for (const json &e : host)
    if (e.value("cat", "") == "kernel") tracks.insert({e["pid"].get<int>(), e["tid"].get<int>()});
  for (const auto &[pid, tid] : tracks) {
    const auto calls = [&](const json &e) {
      return e.value("cat", "") == "kernel" && e["pid"] == pid && e["tid"] == tid && e["ph"] == "i" &&
             !e["args"].contains("outcome");
    };
    const auto h = story(host, calls), a = story(arm, calls);
    const std::string what = names[{pid, tid}];
    std::size_t same = 0;
    const auto call = [](const json &e) { return e["name"].dump() + e["args"].value("object", ""); };
    while (same < h.size() && same < a.size() && call(h[same]) == call(a[same])) ++same;
    EXPECT_EQ(same, std::min(h.size(), a.size())) << what << ": the cores part at call " << same;
    // The turns differ, not the work: within a tenth.
    EXPECT_NEAR(static_cast<double>(h.size()), static_cast<double>(a.size()), 0.1 * static_cast<double>(h.size()))
        << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Images, KernelCores, ::testing::ValuesIn(kxtest::example_images()),
                         [](const auto &info) { return info.param; });

}  // namespace
