// The host core's memory view of the kernel: reads only inside the
// kernel's memory, and the recorder, fed pointers a trampled kernel could
// hold, reads nothing outside it and tells only what it could read.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "sim/kernel_view/recorder.h"
#include "sim/runner/host_kernel_memory.h"

namespace {

using sim::kview::KernelEvent;
using sim::runner::HostKernelMemory;

int image_static = 7;

TEST(HostKernelMemory, ReadsOnlyInsideItsRanges) {
  alignas(8) static std::uint8_t mem[256];
  const auto low = reinterpret_cast<std::uintptr_t>(mem);
  HostKernelMemory view(0, {{low + 64, low + 128}});
  struct Case {
    std::uintptr_t at;
    std::size_t n;
    bool ok;
  } cases[] = {
      {low + 64, 64, true},  {low + 127, 1, true}, {low + 127, 2, false},       {low + 63, 1, false},
      {low + 128, 1, false}, {0, 1, false},        {low + 64, SIZE_MAX, false}, {~std::uintptr_t{0}, 1, false},
  };
  for (const Case &c : cases) {
    std::uint8_t out[64];
    EXPECT_EQ(view.read(c.at, out, c.n), c.ok) << std::hex << c.at - low << " " << c.n;
  }
  // The image's segments hold its statics; memory allocated at run time is no part of them.
  const auto segments = HostKernelMemory::module_ranges(&image_static);
  ASSERT_FALSE(segments.empty());
  HostKernelMemory image(0, segments);
  int v = 0;
  EXPECT_TRUE(image.read(reinterpret_cast<std::uintptr_t>(&image_static), &v, sizeof v));
  EXPECT_EQ(v, 7);
  const auto allocated = std::make_unique<int>(5);
  EXPECT_FALSE(image.read(reinterpret_cast<std::uintptr_t>(allocated.get()), &v, sizeof v));
}

// A kernel of two tasks in one block of memory: its descriptor (64-bit
// pointers), its scheduler's state and its heap of control blocks.
struct FakeKernel {
  static constexpr unsigned kSched = 64, kHeap = 128, kTcb = 64, kName = 48, kNameBytes = 8;
  alignas(8) std::uint8_t mem[512]{};
  std::uintptr_t at(unsigned off) const { return reinterpret_cast<std::uintptr_t>(mem) + off; }
  void put(unsigned off, std::uint64_t v, unsigned n) {
    for (unsigned i = 0; i < n; ++i) mem[off + i] = static_cast<std::uint8_t>(v >> 8 * i);
  }
  FakeKernel() {
    std::memcpy(mem, "KXDB", 4);
    mem[4] = 2, mem[5] = 63, mem[6] = 4, mem[7] = kNameBytes;
    put(8, at(kSched), 8);
    put(16, at(kHeap), 8);
    put(24, 512 - kHeap, 4);
    put(28, kTcb, 2);
    mem[30] = 8, mem[31] = 4;
    // In the control block: top of stack, state link, event link, priority,
    // base priority, notify state, number, name; the link's next; waiting.
    const std::uint8_t f[] = {0, 8, 24, 40, 41, 42, 44, kName, 0, 8, 1, 0, 32, 36, 36, 100, 16, 4, 0xA5};
    std::memcpy(mem + 32, f, sizeof f);
    // The scheduler's state: ready bits, ready lists, tick, running; the queue's fields; the waiter's task.
    const std::uint8_t v2[] = {8, 16, 48, 52, 0, 16, 32, 40, 44, 48, 52, 16};
    std::memcpy(mem + 51, v2, sizeof v2);
    mem[kSched + 52] = 1;  // started
    task(0, "alpha", 1);
    task(1, "beta", 2);
  }
  unsigned tcb(unsigned i) const { return kHeap + 8 + i * (kTcb + 8); }
  void task(unsigned i, const char *name, unsigned number) {
    mem[tcb(i) + 40] = 1;
    put(tcb(i) + 44, number, 2);
    std::strncpy(reinterpret_cast<char *>(mem + tcb(i) + kName), name, kNameBytes);
  }
  void running(std::uintptr_t task) { put(kSched, task, 8); }
  void ready_ring(unsigned priority, std::uintptr_t head) {
    put(kSched + 8, head ? 1u << priority : 0, 4);
    put(kSched + 16 + 8 * priority, head, 8);
  }
};

struct Events : sim::kview::KernelSink {
  std::vector<KernelEvent> switches;
  std::vector<std::vector<std::string>> ready;
  void event(const KernelEvent &e) override {
    if (e.kind != sim::kview::EventKind::kSwitch) return;
    switches.push_back(e);
    ready.emplace_back(e.ready.begin(), e.ready.end());
  }
};

TEST(HostKernelMemory, TheRecorderTellsOnlyWhatATrampledKernelLetsItRead) {
  FakeKernel k;
  HostKernelMemory view(k.at(0), {{k.at(0), k.at(FakeKernel::kHeap)}});
  sim::kview::Recorder recorder(view);
  ASSERT_TRUE(recorder.ok()) << recorder.problem();
  Events events;
  recorder.add_sink(events);
  const auto step = [&](sim::Time t) {
    recorder.exception_entered(t, 14, false);
    recorder.exception_returned(t, 14);
  };
  const std::uintptr_t wild = 0xDEAD0000'0000ull;
  struct Case {
    std::uintptr_t running, ready_head;
    const char *told;  // the task switched to; nullptr: no switch told
    std::vector<std::string> ready;
  } cases[] = {
      {k.at(k.tcb(0)), 0, "alpha", {}},
      {wild, 0, nullptr, {}},                              // the running task's pointer trampled
      {k.at(512), 0, nullptr, {}},                         // just past the heap
      {k.at(512 - FakeKernel::kTcb + 1), 0, nullptr, {}},  // a control block running past its end
      {k.at(k.tcb(1)), wild, "beta", {}},                  // a ready ring's link trampled
      {k.at(k.tcb(0)), k.at(k.tcb(1) + 8), "alpha", {"beta"}},
  };
  sim::Time t = 1;
  for (const Case &c : cases) {
    k.running(c.running);
    k.ready_ring(1, c.ready_head);
    const std::size_t before = events.switches.size();
    step(t++);
    if (!c.told) {
      EXPECT_EQ(events.switches.size(), before) << std::hex << c.running;
      continue;
    }
    ASSERT_EQ(events.switches.size(), before + 1) << c.told;
    EXPECT_EQ(events.switches.back().name, c.told);
    EXPECT_EQ(events.ready.back(), c.ready) << c.told;
  }
}

}  // namespace
