// The kernel view of the images on the host core, judged on the Trace
// Event file it writes: what each image's own behaviour says must be in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/support/run_image.h"

namespace {

using nlohmann::json;

constexpr std::uint64_t kMs = 1'000'000;

struct KernelRun {
  kxtest::ImageRun run;
  std::string text;  // the file as written
  json events;       // its traceEvents
};

KernelRun kernel_run(const std::string &image, std::vector<std::string> args) {
  const auto dir = std::filesystem::temp_directory_path() / ("kx-kview-" + image + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "kernel.json").string();
  args.insert(args.end(), {"--kernel-trace", file});
  KernelRun k{kxtest::run_image(image, args), {}, {}};
  k.text = kxtest::detail::slurp(file);
  std::filesystem::remove_all(dir);
  if (!k.text.empty()) k.events = json::parse(k.text).at("traceEvents");
  return k;
}

double ts(const json &e) { return e.at("ts").get<double>(); }

// The thread id of a task's track, by its name.
int task_tid(const json &events, const std::string &name) {
  for (const json &e : events)
    if (e["ph"] == "M" && e["name"] == "thread_name" && e["pid"] == 1 && e["args"]["name"] == name) return e["tid"];
  return -1;
}

std::vector<json> select(const json &events, const std::function<bool(const json &)> &keep) {
  std::vector<json> v;
  for (const json &e : events)
    if (keep(e)) v.push_back(e);
  // At equal times, in the order written: the order they happened.
  std::stable_sort(v.begin(), v.end(), [](const json &a, const json &b) { return ts(a) < ts(b); });
  return v;
}

// The task runs that start at or after t, in time order.
std::vector<json> runs_from(const json &events, double t) {
  return select(events, [&](const json &e) { return e["ph"] == "X" && e["pid"] == 1 && ts(e) >= t; });
}

TEST(KernelView, TickstrobeEvery200msInterrupt35NotifiesTimer0AWhichRunsNext) {
  const auto k = kernel_run("tickstrobe", {"--for", "1050ms"});
  ASSERT_EQ(k.run.status, 0) << k.run.errors;
  const int task = task_tid(k.events, "Timer0A");
  ASSERT_GT(task, 0);
  const auto handlers =
      select(k.events, [](const json &e) { return e["ph"] == "X" && e["pid"] == 2 && e["tid"] == 35; });
  ASSERT_EQ(handlers.size(), 5u);
  for (std::size_t i = 0; i < handlers.size(); ++i) {
    const json &h = handlers[i];
    EXPECT_EQ(h["name"], "xTimerHandler");
    // (On the arm core the start-up code runs first: about 0.4 ms later.)
    EXPECT_NEAR(ts(h), 200'000.0 * static_cast<double>(i + 1), 1'500.0) << "handler " << i;
    const double from = ts(h), to = from + h["dur"].get<double>();
    const auto gives = select(k.events, [&](const json &e) {
      return e["ph"] == "i" && e["name"] == "vTaskGenericNotifyGiveFromISR" && e["pid"] == 2 && e["tid"] == 35 &&
             ts(e) >= from && ts(e) <= to;
    });
    ASSERT_EQ(gives.size(), 1u) << "handler " << i;
    EXPECT_EQ(gives[0]["args"]["object"], "Timer0A");
    const auto next = runs_from(k.events, to);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next[0]["tid"], task) << "the first run after handler " << i;
    // The arrow of the wake ends there.
    const auto flow = select(k.events, [&](const json &e) {
      return e["ph"] == "f" && e["tid"] == task && ts(e) == ts(next[0]) && e["id"] == gives[0]["args"]["call"];
    });
    EXPECT_EQ(flow.size(), 1u) << "handler " << i;
  }
}

TEST(KernelView, MailbagSendsAreReceivesPlusFinalFillAndNoQueueOverflows) {
  const auto k = kernel_run("mailbag", {"--for", "2s"});
  ASSERT_EQ(k.run.status, 0) << k.run.errors;
  std::map<std::string, long> sends, receives, fill, length;
  for (const json &e : k.events) {
    if (e["ph"] == "i" && e["name"] == "created") length[e["args"]["object"]] = e["args"]["length"];
    if (e["ph"] == "C" && e["pid"] == 3 && e["args"].contains("fill")) {
      fill[e["name"]] = e["args"]["fill"];
      EXPECT_LE(e["args"]["fill"].get<long>(), length[e["name"]]) << e.dump();
    }
    // A send without a wait has delivered once entered, unless it returns
    // failed: the run may end while its sender is preempted inside it.
    if (e["ph"] == "i" && e["name"] == "xQueueGenericSend") ++sends[e["args"]["object"]];
    if (e["ph"] != "i" || !e["args"].contains("outcome")) continue;
    const std::string outcome = e["args"]["outcome"];
    if (e["name"] == "xQueueGenericSend returns" && outcome == "failed") --sends[e["args"]["object"]];
    if (e["name"] == "xQueueReceive returns" && (outcome == "done" || outcome == "woke later"))
      ++receives[e["args"]["object"]];
  }
  ASSERT_EQ(length.size(), 2u);
  for (const auto &[queue, n] : length) {
    EXPECT_GT(sends[queue], 50) << queue;
    EXPECT_EQ(sends[queue], receives[queue] + fill[queue]) << queue;
  }
}

TEST(KernelView, GuardedprintMutexHeldByOneAtATimeAndAWaiterRunsRightAfterTheGive) {
  // The two tasks first meet at the mutex at 2.3 s on the host core and at
  // 4.8 s on the arm core (their delays count from the tick their last
  // instructions end before or after).
  const auto k = kernel_run("guardedprint", {"--for", "6s"});
  ASSERT_EQ(k.run.status, 0) << k.run.errors;
  std::map<int, std::string> names;
  for (const json &e : k.events)
    if (e["ph"] == "M" && e["name"] == "thread_name" && e["pid"] == 1) names[e["tid"]] = e["args"]["name"];
  // The holder, as the mutex's counter tells it, changes only from none,
  // or from a task inside its give (which may hand it straight to a waiter).
  int holder = 0;
  std::set<int> giving;
  unsigned changes = 0, handed = 0;
  const auto events = select(k.events, [](const json &e) {
    return (e["ph"] == "i" && e["pid"] == 1) || (e["ph"] == "C" && e["name"] == "xMutex");
  });
  for (const json &e : events) {
    const bool on_mutex = e["args"].value("object", "") == "xMutex";
    if (e["name"] == "xQueueGenericSend" && on_mutex) {
      EXPECT_EQ(holder, e["tid"]) << "given by " << names[e["tid"]] << " while " << names[holder] << " holds it";
      giving.insert(e["tid"].get<int>());
    }
    if (e["name"] == "xQueueGenericSend returns" && on_mutex) giving.erase(e["tid"].get<int>());
    if (e["ph"] == "C") {
      const int now = e["args"]["holder"];
      EXPECT_TRUE(holder == 0 || now == 0 || giving.count(holder))
          << "taken by " << names[now] << " while " << names[holder] << " holds it";
      holder = now;
      ++changes;
    }
  }
  EXPECT_GT(changes, 4u);
  // Each wake by a give: the woken task is the next to run.
  for (const json &f : select(k.events, [](const json &e) { return e["ph"] == "s"; })) {
    const auto next = runs_from(k.events, ts(f));
    const auto end = select(k.events, [&](const json &e) { return e["ph"] == "f" && e["id"] == f["id"]; });
    ASSERT_EQ(end.size(), 1u);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next[0]["tid"], end[0]["tid"]) << "after the give at " << ts(f);
    ++handed;
  }
  EXPECT_GT(handed, 0u);
}

TEST(KernelView, PressflagEachPressShowsThePortJInterruptAGiveAndTheLedTask) {
  const auto k =
      kernel_run("pressflag", {"--press", "SW1@500ms", "--press", "SW2@1s", "--press", "SW1@1500ms", "--for", "2s"});
  ASSERT_EQ(k.run.status, 0) << k.run.errors;
  const auto handlers =
      select(k.events, [](const json &e) { return e["ph"] == "X" && e["pid"] == 2 && e["tid"] == 67; });
  ASSERT_GE(handlers.size(), 3u);
  for (const double press : {500'000.0, 1'000'000.0, 1'500'000.0}) {
    const auto h = std::find_if(handlers.begin(), handlers.end(), [&](const json &e) { return ts(e) >= press; });
    ASSERT_NE(h, handlers.end());
    EXPECT_LT(ts(*h) - press, 1'000.0) << "the interrupt of the press at " << press;
    const double to = ts(*h) + (*h)["dur"].get<double>();
    const auto gives = select(k.events, [&](const json &e) {
      return e["ph"] == "i" && e["name"] == "xQueueGiveFromISR" && e["tid"] == 67 && ts(e) >= ts(*h) && ts(e) <= to;
    });
    ASSERT_EQ(gives.size(), 1u);
    const auto next = runs_from(k.events, to);
    ASSERT_FALSE(next.empty());
    const auto takes = select(k.events, [&](const json &e) {
      return e["ph"] == "i" && e["name"] == "xQueueSemaphoreTake returns" && e["tid"] == next[0]["tid"] &&
             ts(e) >= ts(next[0]);
    });
    ASSERT_FALSE(takes.empty()) << "the task that ran after the press takes the semaphore";
    EXPECT_EQ(takes[0]["args"]["outcome"], "woke later");
  }
}

// The fields every event of the Trace Event format's JSON object form has,
// by its phase.
TEST(KernelView, EveryEventHasTheFieldsOfItsPhase) {
  const auto k = kernel_run("mailbag", {"--for", "300ms"});
  ASSERT_EQ(k.run.status, 0) << k.run.errors;
  const json whole = json::parse(k.text);
  EXPECT_EQ(whole["displayTimeUnit"], "ns");
  const std::set<std::string> phases = {"M", "X", "i", "C", "s", "f"};
  std::set<std::string> seen;
  for (const json &e : k.events) {
    ASSERT_TRUE(e.at("ph").is_string()) << e.dump();
    const std::string ph = e["ph"];
    seen.insert(ph);
    EXPECT_TRUE(phases.count(ph)) << e.dump();
    EXPECT_TRUE(e.at("name").is_string()) << e.dump();
    EXPECT_TRUE(e.at("pid").is_number_integer() && e.at("tid").is_number_integer()) << e.dump();
    if (ph == "M") {
      EXPECT_TRUE(e.at("args").contains("name") || e.at("args").contains("sort_index")) << e.dump();
      continue;
    }
    EXPECT_TRUE(e.at("ts").is_number() && ts(e) >= 0) << e.dump();
    if (ph == "X") {
      EXPECT_TRUE(e.at("dur").is_number() && e["dur"].get<double>() >= 0) << e.dump();
    }
    if (ph == "i") {
      EXPECT_TRUE(e.at("s") == "t" || e.at("s") == "p") << e.dump();
    }
    if (ph == "C") {
      for (const auto &[key, v] : e.at("args").items()) EXPECT_TRUE(v.is_number()) << e.dump();
    }
    if (ph == "s" || ph == "f") {
      EXPECT_TRUE(e.at("id").is_number_integer() && e.contains("cat")) << e.dump();
    }
    if (ph == "f") {
      EXPECT_EQ(e.at("bp"), "e") << e.dump();
    }
  }
  EXPECT_EQ(seen, phases);
}

TEST(KernelView, TheSameRunGivesTheSameFileStepPollsIncluded) {
  const auto a = kernel_run("guardedprint", {"--for", "500ms"});
  const auto b = kernel_run("guardedprint", {"--for", "500ms"});
  const auto c = kernel_run("guardedprint", {"--for", "500ms", "--step-polls"});
  ASSERT_FALSE(a.text.empty());
  EXPECT_TRUE(a.text == b.text);
  EXPECT_TRUE(a.text == c.text);
}

TEST(KernelView, ABadPathStopsTheRunBeforeAnyFileIsTouched) {
  const auto dir = std::filesystem::temp_directory_path() / ("kx-kview-bad" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string vcd = (dir / "keep.vcd").string();
  { std::ofstream(vcd) << "kept"; }
  const auto run =
      kxtest::run_image("tickstrobe", {"--vcd", vcd, "--kernel-trace", (dir / "no/such/k.json").string()}, "host");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(kxtest::detail::slurp(vcd), "kept");
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// What babeltrace2 prints of a CTF trace directory, a line an event.
std::vector<std::string> babeltrace(const std::string &dir) {
  std::vector<std::string> lines;
  FILE *p = ::popen(("babeltrace2 '" + dir + "' 2>&1").c_str(), "r");
  if (p == nullptr) return lines;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) lines.emplace_back(buf);
  ::pclose(p);
  return lines;
}

std::size_t count_with(const std::vector<std::string> &lines, std::initializer_list<std::string> parts) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string &l) {
    return std::all_of(parts.begin(), parts.end(),
                       [&](const std::string &p) { return l.find(p) != std::string::npos; });
  }));
}

TEST(KernelView, Babeltrace2ReadsTheCtfTraceOfTickstrobe) {
  const auto dir = std::filesystem::temp_directory_path() / ("kx-kview-ctf" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);  // the trace's own folder is made by the run
  const auto run = kxtest::run_image("tickstrobe", {"--for", "1050ms", "--ctf", (dir / "trace").string()}, "host");
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto lines = babeltrace((dir / "trace").string());
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(count_with(lines, {"irq_entry:", "number = 35", "handler = \"xTimerHandler\""}), 5u) << lines[0];
  EXPECT_EQ(count_with(lines, {"call:", "function = \"vTaskGenericNotifyGiveFromISR\"", "object = \"Timer0A\""}), 5u);
  EXPECT_EQ(count_with(lines, {"wake:", "task = \"Timer0A\""}), 5u);
  EXPECT_GE(count_with(lines, {"switch:", "to = \"Timer0A\"", "reason = \"preempted\""}), 5u);
  // The clock is the virtual nanosecond: the first handler at 200 ms.
  const auto first = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string &l) { return l.find("number = 35") != std::string::npos; });
  ASSERT_NE(first, lines.end());
  EXPECT_NE(first->find("[00:00:00.2006"), std::string::npos) << *first;
}

}  // namespace

namespace {

// A run's kernel story without its times: each event as its phase, name,
// track and arguments, in the order written. The tick's counter and the
// tick handler are left out: the arm core's start-up puts its ticks a
// little later against the rest; so is the size of a pointer.
std::vector<std::string> story(const json &events) {
  std::map<std::pair<int, int>, std::string> tracks;
  for (const json &e : events)
    if (e["ph"] == "M" && e["name"] == "thread_name") tracks[{e["pid"], e["tid"]}] = e["args"]["name"];
  std::vector<std::string> s;
  for (const json &e : events) {
    if (e["ph"] == "M" || (e["ph"] == "C" && e["name"] == "tick") || (e["pid"] == 2 && e["tid"] == 15)) continue;
    json args = e.value("args", json::object());
    args.erase("item size");  // a queue of pointers: 8 bytes on the host, 4 on the target
    s.push_back(std::string(e["ph"]) + " " + std::string(e["name"]) + " on " + tracks[{e["pid"], e["tid"]}] + " " +
                args.dump());
  }
  return s;
}

// An object outside the queue registry is named by the static variable
// that holds its handle, on both cores: the counters of its fill say so.
TEST(KernelView, ObjectsAreNamedByTheVariablesThatHoldThem) {
  const struct {
    const char *image;
    std::set<std::string> objects;
  } cases[] = {
      {"pressflag", {"xButtonSemaphore"}},
      {"mailbag", {"xStructQueue", "xPointerQueue"}},
      {"guardedprint", {"xMutex"}},
  };
  for (const auto &c : cases)
    for (const char *core : {"host", "arm"}) {
      SCOPED_TRACE(std::string(c.image) + " on " + core);
      const auto k = kernel_run(c.image, {"--for", "300ms", "--press", "SW1@100ms", "--core", core});
      ASSERT_EQ(k.run.status, 0) << k.run.errors;
      std::set<std::string> counters;
      for (const json &e : k.events)
        if (e["ph"] == "C" && e["name"] != "tick") counters.insert(e["name"].get<std::string>());
      EXPECT_EQ(counters, c.objects);
    }
}

TEST(KernelView, BothCoresTellTheSameStory) {
  const struct {
    const char *image;
    std::vector<std::string> args;
  } cases[] = {
      {"tickstrobe", {"--for", "1050ms"}},
      {"pressflag", {"--press", "SW1@300ms", "--press", "SW2@700ms", "--for", "1s"}},
      {"pressnudge", {"--press", "SW1@300ms", "--press", "SW2@700ms", "--for", "1s"}},
      {"mailbag", {"--for", "300ms"}},
      {"guardedprint", {"--for", "1s"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.image);
    auto host_args = c.args, arm_args = c.args;
    arm_args.insert(arm_args.end(), {"--core", "arm"});
    const auto host = kernel_run(c.image, host_args), arm = kernel_run(c.image, arm_args);
    ASSERT_EQ(host.run.status, 0) << host.run.errors;
    ASSERT_EQ(arm.run.status, 0) << arm.run.errors;
    const auto a = story(host.events), b = story(arm.events);
    ASSERT_GT(a.size(), 20u);
    EXPECT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) ASSERT_EQ(a[i], b[i]) << "event " << i;
  }
}

}  // namespace

namespace {

// The kernel steps of a scenario, judged on pressflag: what each says
// when it fails, and a file that names no state is refused.
TEST(KernelView, KernelStepsOfAScenarioSayWhatTheKernelDid) {
  const struct {
    const char *steps;
    int status;
    const char *says;
  } cases[] = {
      {"  - delay: 300ms\n  - press: SW1\n  - expect-latency: {task: LED, within: 50us}\n", 0, ""},
      {"  - delay: 300ms\n  - press: SW1\n  - expect-latency: {task: LED, within: 1ns}\n", 1,
       "expected task \"LED\" to run within 1ns of the last input step (0.300000 s)"},
      {"  - delay: 300ms\n  - press: SW1\n  - expect-latency: {pin: PN0, within: 100us}\n", 0, ""},
      {"  - expect-task: {task: Nobody, within: 10ms}\n", 1,
       "the kernel has no such task (its tasks: \"IDLE\", \"LED\")"},
      {"  - expect-task: {task: LED, state: blocked, within: 10ms}\n", 0, ""},
      {"  - expect-cpu: {task: IDLE, for: 100ms, min: 99%}\n", 0, ""},
      {"  - expect-cpu: {task: IDLE, for: 100ms, max: 50%}\n", 1,
       "to use 0% to 50% of the processor over 100ms; it used 99"},
      {"  - expect-task: {task: LED, state: sleeping}\n", 2, "state: 'sleeping' is none of running, ready, blocked"},
      {"  - expect-latency: {within: 1ms}\n", 2, "give either 'pin' or 'task'"},
  };
  const auto dir = std::filesystem::temp_directory_path() / ("kx-kview-steps" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.steps);
    const std::string file = (dir / "steps.yaml").string();
    { std::ofstream(file) << "steps:\n" << c.steps; }
    const auto run = kxtest::run_image("pressflag", {"--scenario", file}, kxtest::core());
    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
