// The images' own descriptors, and gdb itself against the server: a real
// image's ELF loaded into a fake target, its kernel descriptor as linked,
// and a task list laid out in that memory as the descriptor says.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "sim/core/elf_image.h"
#include "sim/gdb/kernel_tasks.h"
#include "tests/sim/gdb/fake_kernel.h"
#include "tests/sim/gdb/served.h"
#include "tests/support/image_lists.h"

namespace {

using kxtest::FakeKernel;
using kxtest::FakeTarget;
using kxtest::FakeTask;
using sim::ElfImage;
using Where = FakeTask::Where;

const std::string kTargetDir = KX_TARGET_BUILD_DIR;

std::optional<std::vector<std::uint8_t>> bytes_at(const ElfImage &elf, std::uint32_t addr, std::uint32_t n) {
  for (const auto &s : elf.sections()) {
    if (!ElfImage::loaded(s) || addr < s.addr || addr + n > s.addr + s.size) continue;
    const auto all = elf.contents(s);
    return std::vector<std::uint8_t>(all.begin() + (addr - s.addr), all.begin() + (addr - s.addr) + n);
  }
  return std::nullopt;
}

// What the descriptor says must match what the linker placed: a reader that
// takes a field from the wrong offset fails here.
TEST(ImageDescriptor, EveryKernelImageDescribesItsOwnKernel) {
  const auto images = kxtest::target_images();
  ASSERT_FALSE(images.empty()) << "no target images in " << kTargetDir << "; run ./kx build first";
  for (const std::string &image : images) {
    SCOPED_TRACE(image);
    const ElfImage elf(kTargetDir + "/" + image + ".elf");
    ASSERT_TRUE(elf.ok());
    const auto desc = elf.find_symbol(sim::gdb::kDescriptorSymbol);
    // The running task is the first field of the scheduler's state.
    const auto current = elf.find_symbol("kx_sched"), heap = elf.find_symbol("ucHeap");
    if (!current) {
      EXPECT_FALSE(desc) << "an image without the kernel carries no descriptor";
      continue;
    }
    ASSERT_TRUE(desc && heap);
    EXPECT_GE(desc->size, sim::gdb::kDescriptorBytes);  // later versions add fields after these
    const auto bytes = bytes_at(elf, desc->addr, desc->size);
    ASSERT_TRUE(bytes) << "the descriptor is a constant in the image's flash";
    EXPECT_LT(desc->addr, 0x20000000u);
    std::string why;
    const auto layout = sim::gdb::parse_kernel_layout(bytes->data(), bytes->size(), why);
    ASSERT_TRUE(layout) << why;
    EXPECT_EQ(layout->current_task, current->addr);
    EXPECT_EQ(layout->heap, heap->addr);
    EXPECT_EQ(layout->heap_bytes, heap->size);
  }
}

std::string find_program(const std::string &name) {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Runs a command, with its standard error, and returns what it printed.
std::string output_of(const std::string &command) {
  std::string out;
  FILE *p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return "cannot start: " + command;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// The first line that starts with a prefix.
std::string line_with(const std::string &out, const std::string &prefix) {
  std::stringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) return line;
  return "";
}

// A number gdb printed in hex after a prefix ("$1 = 0x2a").
std::optional<std::uint32_t> value_of(const std::string &out, const std::string &prefix) {
  const auto at = out.find(prefix + "0x");
  if (at == std::string::npos) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(out.substr(at + prefix.size()), nullptr, 16));
}

std::uint32_t function(const ElfImage &elf, const char *name) {
  const auto s = elf.find_symbol(name);
  EXPECT_TRUE(s) << name;
  return s ? s->addr & ~1u : 0;
}

TEST(GdbSession, ListsTheTasksByNameShowsATasksBacktraceStepsAndDetaches) {
  const std::string gdb = find_program("gdb-multiarch");
  if (gdb.empty()) GTEST_SKIP() << "gdb-multiarch is not installed (./kx test installs it); the gdb session is skipped";
  const std::string elf_path = kTargetDir + "/blinkrepeat.elf";
  const ElfImage elf(elf_path);
  ASSERT_TRUE(elf.ok()) << "cannot read " << elf_path << "; run ./kx build first";

  // The image in memory, its descriptor where it was linked.
  FakeTarget target;
  target.add_region(0x00000000, 0x40000);
  target.add_region(0x20000000, 0x10000);
  for (const auto &s : elf.sections()) {
    const auto bytes = elf.contents(s);
    if (!bytes.empty()) target.set_bytes(s.addr, bytes.data(), bytes.size());
  }
  const auto desc = elf.find_symbol(sim::gdb::kDescriptorSymbol);
  ASSERT_TRUE(desc);
  target.symbols[sim::gdb::kDescriptorSymbol] = desc->addr;
  std::vector<std::uint8_t> raw(sim::gdb::kDescriptorBytes);
  ASSERT_TRUE(target.read_memory(desc->addr, raw.data(), raw.size()));
  std::string why;
  const auto layout = sim::gdb::parse_kernel_layout(raw.data(), raw.size(), why);
  ASSERT_TRUE(layout) << why;

  // beta is stopped at the entry of a function called from another one.
  const std::uint32_t malloc_at = function(elf, "pvPortMalloc"), create_at = function(elf, "xTaskCreate");
  std::vector<FakeTask> tasks(4);
  tasks[0] = {.name = "alpha", .priority = 2, .base_priority = 2, .where = Where::kRunning};
  tasks[1] = {.name = "beta", .where = Where::kDelayed, .delta = 40, .pc = malloc_at, .lr = (create_at + 0x10) | 1};
  tasks[2] = {.name = "gamma", .priority = 3, .base_priority = 3, .where = Where::kOnQueue, .pc = create_at};
  tasks[3] = {.name = "IDLE", .priority = 0, .base_priority = 0, .where = Where::kReady, .pc = create_at};
  FakeKernel kernel(target, *layout, false);
  kernel.build(tasks);
  // alpha holds the core: in xTaskCreate, on its own stack.
  target.regs[15] = create_at;
  target.regs[14] = (function(elf, "vTaskStartScheduler") + 0x10) | 1;
  target.regs[13] = target.regs[18];
  target.regs[16] = 0x01000000;
  target.regs[22] = 2;  // thread mode on the process stack
  target.regs[17] = 0x20008000;

  kxtest::Served served(target);
  const std::string port = std::to_string(served.port());
  std::string command = "timeout 120 " + gdb + " -nx -batch";
  for (const std::string &ex :
       std::vector<std::string>{"set pagination off", "set confirm off", "target remote 127.0.0.1:" + port,
                                "info threads", "thread 2", "bt", "stepi", "p/x $pc", "stepi", "p/x $pc", "detach"})
    command += " -ex '" + ex + "'";
  const std::string out = output_of(command + " " + elf_path);

  for (const char *line :
       {"Thread 1 \"alpha\" (running, priority 2)", "Thread 2 \"beta\" (delayed 40 ticks, priority 1)",
        "Thread 3 \"gamma\" (waiting on a queue, priority 3)", "Thread 4 \"IDLE\" (ready, priority 0)"})
    EXPECT_NE(out.find(line), std::string::npos) << "info threads lists " << line << ":\n" << out;
  EXPECT_NE(line_with(out, "#0 ").find("pvPortMalloc"), std::string::npos) << "beta's frame from its saved context:\n"
                                                                           << out;
  EXPECT_NE(line_with(out, "#1 ").find(" in xTaskCreate"), std::string::npos) << "and its caller:\n" << out;
  // Only the task that holds the core can step: a stepi in beta steps
  // alpha, and gdb switches to it; the next one steps it again.
  const auto first = value_of(out, "$1 = "), second = value_of(out, "$2 = ");
  ASSERT_TRUE(first && second) << out;
  EXPECT_TRUE(*first - create_at == 2 || *first - create_at == 4) << "stepi moves one instruction:\n" << out;
  EXPECT_TRUE(*second - *first == 2 || *second - *first == 4) << out;
  EXPECT_NE(out.find("[Switching to Thread 1]"), std::string::npos) << out;
  EXPECT_EQ(target.steps, 2u);
  EXPECT_NE(out.find("detached"), std::string::npos) << out;
  EXPECT_EQ(target.resumes, 0u) << "the board stays stopped once gdb has gone";
}

}  // namespace
