// --coverage: the lcov tracefile of the exact image. Known answers on the
// test image `covered`, the file accepted by lcov and genhtml, the run the
// same with and without it, and the outputs' rules.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "sim/arm/coverage_report.h"
#include "sim/core/elf_image.h"
#include "tests/sim/runner/child.h"
#include "tests/sim/runner/scratch.h"
#include "tests/support/run_image.h"

namespace {

using kxtest::run_image;
using runnertest::Child;
using runnertest::scratch;

std::string slurp(const std::string &path) { return kxtest::detail::slurp(path); }

// One source file's records.
struct Record {
  std::map<std::string, std::uint64_t> functions;    // FNDA: name, count
  std::map<int, std::uint64_t> lines;                // DA
  std::map<int, std::vector<std::string>> branches;  // BRDA: line, taken counts ("-": not run)
};

// Sorts the tracefile's records by source path. `r` points at the file named by the latest SF
// line; map nodes stay put on insertion, so it remains valid as files are added. A second SF for
// the same path goes on filling the same Record, where a repeated DA line replaces the count but
// BRDA entries pile up in file order.
std::map<std::string, Record> parse_lcov(const std::string &text) {
  std::map<std::string, Record> files;
  Record *r = nullptr;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const auto colon = line.find(':');
    // A line without a colon, such as end_of_record, becomes a key with an empty value, which
    // matches none of the keys below, so the number parsing is not reached for it.
    const std::string key = line.substr(0, colon), value = colon == std::string::npos ? "" : line.substr(colon + 1);
    const auto comma = value.find(',');
    if (key == "SF") r = &files[value];
    // Lines ahead of the first SF belong to no file yet.
    if (!r) continue;
    // FNDA has the count first and the name second: "FNDA:5,main" gives functions["main"] = 5. DA
    // is the other way round, line and then count.
    if (key == "FNDA") r->functions[value.substr(comma + 1)] = std::stoull(value.substr(0, comma));
    if (key == "DA") r->lines[std::stoi(value)] = std::stoull(value.substr(comma + 1));
    // The line is the first field and the taken count the last: for "BRDA:42,0,1,-" stoi stops at
    // the first comma with 42, and "-" is kept as text because it differs from "0".
    if (key == "BRDA") r->branches[std::stoi(value)].push_back(value.substr(value.rfind(',') + 1));
  }
  return files;
}

// The line of the test image's source that holds `text`.
int line_of(const std::string &text) {
  // Looking the line up by its text lets the image's source be edited without renumbering the
  // tests. The first match wins, so the text must not occur earlier in that file. A miss fails the
  // test and gives 0, which is no line's number.
  std::ifstream in(std::string(KX_SOURCE_DIR) + "/tests/images/covered/main.cpp");
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (++n, line.find(text) != std::string::npos) return n;
  ADD_FAILURE() << "no line holds " << text;
  return 0;
}

// The result refers into `files`, so the map must outlive it; a caller that passes a temporary has
// to copy the Record within the same statement.
const Record &covered_main(const std::map<std::string, Record> &files) {
  static const Record none;
  for (const auto &[path, r] : files)
    if (path.ends_with("tests/images/covered/main.cpp")) return r;
  ADD_FAILURE() << "the image's main.cpp is not in the tracefile";
  return none;
}

// Runs the image for 300 ms with coverage and returns the tracefile's path. Tests that need two
// files at once give two names, as the merge test does.
std::string covered_run(const std::string &name, std::vector<std::string> press) {
  const std::string path = scratch(name + ".info");
  std::vector<std::string> args{"--for", "300ms", "--coverage", path};
  args.insert(args.end(), press.begin(), press.end());
  const auto run = run_image("covered", args, "arm");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  return path;
}

TEST(Coverage, MarksTheLinesFunctionsAndBranchesThatRan) {
  const auto files = parse_lcov(slurp(covered_run("pressed", {"--press", "SW1@10ms:30ms"})));
  const Record &r = covered_main(files);
  // Functions appear under their mangled names. at() throws when the entry is missing, so this
  // also demands that a function that did not run is still listed, with the count 0.
  EXPECT_EQ(r.functions.at("_Z18CoveredNeverCalledv"), 0u);
  EXPECT_EQ(r.lines.at(line_of("g_sum = 0;")), 0u);
  EXPECT_EQ(r.lines.at(line_of("g_presses = 0;")), 0u);
  EXPECT_EQ(r.lines.at(line_of("g_sum = g_sum + i")), 5u);  // the loop's passes
  // One delay for each look at the button: this is the hundred that the two ways of the branch
  // below must add up to.
  EXPECT_EQ(r.lines.at(line_of("SysCtlDelay(")), 100u);
  EXPECT_EQ(r.functions.at("main"), 1u);
  // The button's branch: one way on each look while SW1 was held (each
  // call of CoveredPressed), the other way on the rest of the hundred.
  const std::uint64_t presses = r.functions.at("_Z14CoveredPressedv");
  // The exact number depends on how long a pass takes, so the bounds are wide; they only make sure
  // that both ways were taken many times.
  EXPECT_GT(presses, 10u);
  EXPECT_LT(presses, 90u);
  const auto &branch = r.branches.at(line_of("(pins & 0x01) == 0) Covered"));
  ASSERT_EQ(branch.size(), 2u);
  // Which way is listed first is up to the compiled code, so the pair is compared without order:
  // with 30 presses, 30 and 70 pass either way round.
  EXPECT_EQ((std::multiset<std::string>{branch[0], branch[1]}),
            (std::multiset<std::string>{std::to_string(presses), std::to_string(100 - presses)}));
  // The IT block after it: its two moves, one each way, as often.
  const auto &it = r.branches.at(line_of("? 7u : 3u"));
  ASSERT_EQ(it.size(), 2u);
  EXPECT_EQ((std::multiset<std::string>{it[0], it[1]}),
            (std::multiset<std::string>{std::to_string(presses), std::to_string(100 - presses)}));
  // A branch in code that never ran: not run, rather than never taken.
  for (const auto &[line, counts] : r.branches) {
    // The lookup also requires each line that has a branch to have a DA record, or at() throws.
    if (r.lines.at(line) != 0) continue;
    for (const auto &c : counts) EXPECT_EQ(c, "-") << "line " << line;
  }
  // The shared sources are in it too.
  bool gpio = false;
  for (const auto &[path, rec] : files) gpio = gpio || path.ends_with("driverlib/gpio.cpp");
  EXPECT_TRUE(gpio);
}

TEST(Coverage, WithoutThePressThePathIsNeverTaken) {
  // covered_main returns a reference into the temporary map, so the Record is copied here before
  // that map is gone.
  const Record r = covered_main(parse_lcov(slurp(covered_run("idle", {}))));
  EXPECT_EQ(r.functions.at("_Z14CoveredPressedv"), 0u);
  EXPECT_EQ(r.lines.at(line_of("void CoveredPressed")), 0u);
  for (const std::string line : {"(pins & 0x01) == 0) Covered", "? 7u : 3u"}) {
    const auto &branch = r.branches.at(line_of(line));
    ASSERT_EQ(branch.size(), 2u) << line;
    // The way not taken is "0" and not "-", since the branch itself was run a hundred times.
    EXPECT_EQ((std::multiset<std::string>{branch[0], branch[1]}), (std::multiset<std::string>{"0", "100"})) << line;
  }
}

// Runs the command with stdout and stderr gathered in one file and hands back that text. The
// result is the exit status, or -1 if the shell did not exit normally. Each call replaces the text
// of the one before.
int shell(const std::string &cmd, std::string &output) {
  const std::string out = scratch("shell.out");
  const int raw = std::system((cmd + " >" + out + " 2>&1").c_str());
  output = slurp(out);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(Coverage, IsReadByLcovAndGenhtmlWithoutWarningsAndMergesByAdding) {
  const std::string pressed = covered_run("merge-a", {"--press", "SW1@10ms:30ms"}), idle = covered_run("merge-b", {}),
                    merged = scratch("merged.info");
  std::string out;
  ASSERT_EQ(shell("lcov --rc lcov_branch_coverage=1 --summary " + pressed, out), 0) << out;
  // lcov prints a branches line even when it found none, then with "no data", so the next check is
  // needed as well.
  EXPECT_NE(out.find("branches...:"), std::string::npos) << out;
  EXPECT_EQ(out.find("no data"), std::string::npos) << out;
  ASSERT_EQ(shell("genhtml --quiet --branch-coverage -o " + scratch("html") + " " + pressed, out), 0) << out;
  // With --quiet there is nothing to print but complaints, so empty output means no warnings.
  EXPECT_EQ(out, "");
  ASSERT_EQ(shell("lcov --quiet --rc lcov_branch_coverage=1 -a " + pressed + " -a " + idle + " -o " + merged, out), 0)
      << out;
  const Record a = covered_main(parse_lcov(slurp(pressed))), b = covered_main(parse_lcov(slurp(idle))),
               sum = covered_main(parse_lcov(slurp(merged)));
  // b.lines.at() throws on a line that only the pressed run has: both runs must list the same
  // lines, whatever ran.
  for (const auto &[line, count] : a.lines) EXPECT_EQ(sum.lines.at(line), count + b.lines.at(line)) << line;
  // The idle run adds 0 calls, so the sum equals the pressed run's count.
  EXPECT_EQ(sum.functions.at("_Z14CoveredPressedv"), a.functions.at("_Z14CoveredPressedv"));
}

// Each instruction of a few driver functions is of the line the
// disassembler gives it.
TEST(Coverage, LinesAreTheDisassemblysLines) {
  const std::string elf = std::string(KX_TARGET_BUILD_DIR) + "/covered.elf";
  const sim::ElfImage image(elf);
  std::string error;
  const auto rows = sim::source_rows(elf, image, error);
  ASSERT_EQ(error, "");
  for (const std::string function : {"GPIOPadConfigSet", "SysCtlClockFreqSet", "GPIOPinRead"}) {
    std::string listing;
    ASSERT_EQ(shell("arm-none-eabi-objdump -dl --disassemble=" + function + " " + elf, listing), 0) << listing;
    std::istringstream in(listing);
    std::string where;
    unsigned checked = 0;
    for (std::string line; std::getline(in, line);) {
      // A location line holds for the instructions below it until the next one. The suffix is cut
      // off, so "/src/a.cpp:12 (discriminator 2)" becomes "/src/a.cpp:12"; without a suffix find
      // gives npos and the whole line is kept.
      if (line.starts_with("/")) where = line.substr(0, line.find(" (discriminator"));
      const auto tab = line.find(":\t");
      // Instructions are the indented lines with an address before ":\t". Symbol headings, blank
      // lines and anything ahead of the first location are passed over.
      if (line.empty() || line[0] != ' ' || tab == std::string::npos || where.empty()) continue;
      const std::uint32_t addr = std::stoul(line.substr(0, tab), nullptr, 16);
      // A row covers lo up to but not including hi, so an address on the border of two rows
      // belongs to the later one.
      const auto row =
          std::find_if(rows.begin(), rows.end(), [&](const auto &r) { return r.lo <= addr && addr < r.hi; });
      ASSERT_NE(row, rows.end()) << function << " " << line;
      EXPECT_EQ(row->file + ":" + std::to_string(row->line), where) << function << " " << line;
      ++checked;
    }
    // Without this the test would pass on a listing in which no line was recognised as an
    // instruction.
    EXPECT_GT(checked, 1u) << function;
  }
}

// Counting changes nothing the run does, on images with the kernel too
// (guardedprint stops at boundaries in blocks after its IT blocks' hooks).
TEST(Coverage, LeavesTheTraceAsItWas) {
  for (const std::string image : {"covered", "presspost", "guardedprint"}) {
    const std::vector<std::string> args{"--for", "1300ms", "--press", "SW1@200ms", "--press", "SW1@1200ms:20ms"};
    auto with = args;
    with.insert(with.end(), {"--coverage", scratch(image + ".info")});
    const auto plain = run_image(image, args, "arm"), counted = run_image(image, with, "arm");
    ASSERT_EQ(plain.status, counted.status) << counted.errors;
    // Two empty traces would be equal too, so the run must have produced something to compare.
    EXPECT_GT(plain.events.size(), 2u);
    EXPECT_TRUE(plain.trace == counted.trace) << image;
  }
}

// The passes a loop skip jumps over count as the passes run one by one,
// also where the run stops at a loop's head and goes on from it.
TEST(Coverage, CountsAreTheSameWhetherLoopsAreSkippedOrRun) {
  // The list ends with --coverage on purpose: the first word added to each copy must be its path.
  const std::vector<std::string> args{"--for", "1300ms", "--press", "SW1@200ms", "--coverage"};
  auto skipped = args, one_by_one = args;
  skipped.push_back(scratch("skipped.info"));
  one_by_one.insert(one_by_one.end(), {scratch("one-by-one.info"), "--step-polls"});
  ASSERT_EQ(run_image("pacedsample", skipped, "arm").status, 0);
  ASSERT_EQ(run_image("pacedsample", one_by_one, "arm").status, 0);
  const std::string a = slurp(scratch("skipped.info")), b = slurp(scratch("one-by-one.info"));
  // Guards the comparison below against two empty files.
  ASSERT_NE(a.find("FNDA:"), std::string::npos);
  EXPECT_TRUE(a == b);
}

// ---- the outputs' rules -------------------------------------------------------

TEST(CoverageOutput, ABadPathIsRefusedBeforeAnythingIsTouched) {
  // A good output is paired with a bad one: the existing file must keep its content, so the paths
  // have to be checked before any output is truncated.
  const std::string keep = scratch("keep.vcd");
  std::ofstream(keep) << "data\n";
  const auto run = run_image("covered", {"--for", "100ms", "--vcd", keep, "--coverage", "/nonexistent/c.info"}, "arm");
  EXPECT_EQ(run.status, 2) << run.errors;
  EXPECT_NE(run.errors.find("/nonexistent/c.info"), std::string::npos) << run.errors;
  EXPECT_EQ(slurp(keep), "data\n");
  EXPECT_TRUE(run.events.empty());
}

TEST(CoverageOutput, AWriteErrorHasItsOwnStatus) {
  // /dev/full can be opened but refuses every write, so the path passes the early check and the
  // failure comes only when the report is written: status 5 instead of 2.
  const auto run = run_image("covered", {"--for", "100ms", "--coverage", "/dev/full"}, "arm");
  EXPECT_EQ(run.status, 5) << run.errors;
  EXPECT_NE(run.errors.find("--coverage file '/dev/full'"), std::string::npos) << run.errors;
}

TEST(CoverageOutput, IsAnArmCoreFeature) {
  const auto run = run_image("covered", {"--for", "100ms", "--coverage", scratch("host.info")}, "host");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.errors.find("arm-core feature"), std::string::npos) << run.errors;
}

TEST(CoverageOutput, CtrlCLeavesACompleteTracefileOfWhatRan) {
  const std::string path = scratch("interrupted.info");
  // The simulated time is far longer than the test needs, so that it is the signal that ends the
  // run.
  Child run("twinduty", {"--core", "arm", "--for", "600s", "--coverage", path});
  ASSERT_TRUE(run.wait_for("LEDs:", 30)) << run.output();
  usleep(300'000);
  run.signal(SIGINT);
  // 130 is 128 + 2, the number of SIGINT, as an ordinary exit status; finish() would give -1 had
  // the signal itself killed the process. It also waits for the end, so the file is read only
  // after the runner is gone.
  EXPECT_EQ(run.finish(), 130) << run.errors();
  const std::string text = slurp(path);
  ASSERT_TRUE(text.ends_with("end_of_record\n")) << text.substr(text.size() > 200 ? text.size() - 200 : 0);
  std::string out;
  EXPECT_EQ(shell("lcov --summary " + path, out), 0) << out;
  std::uint64_t ran = 0;
  // Adds one for each line that ran, however often, so the total is a number of lines and not of
  // passes.
  for (const auto &[file, r] : parse_lcov(text))
    for (const auto &[line, count] : r.lines) ran += count > 0;
  EXPECT_GT(ran, 100u);
}

}  // namespace
