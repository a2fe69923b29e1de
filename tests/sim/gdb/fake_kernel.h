// Kernel state laid out in a fake target's memory as a descriptor says the
// kernel keeps it: the descriptor itself, the heap's blocks (tasks, and a
// queue between them), ready rings, the delay list with its sentinel, a
// queue's waiting list, the running task's pointer, and each task's saved
// context on its stack as the switch code leaves it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/gdb/kernel_tasks.h"
#include "tests/sim/gdb/fake_target.h"

namespace kxtest {

// The descriptor's bytes, written here from the format's offsets (the
// server's reader decodes them on its own).
inline std::vector<std::uint8_t> encode_descriptor(const sim::gdb::KernelLayout &l, std::uint8_t version = 1) {
  std::vector<std::uint8_t> b(sim::gdb::kDescriptorBytes, 0);
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(0, 0x4244584Bu);
  b[4] = version;
  b[5] = static_cast<std::uint8_t>(b.size());
  b[6] = l.max_priorities;
  b[7] = l.name_bytes;
  put32(8, l.current_task);
  put32(12, l.heap);
  put32(16, l.heap_bytes);
  b[20] = static_cast<std::uint8_t>(l.tcb_bytes);
  b[21] = static_cast<std::uint8_t>(l.tcb_bytes >> 8);
  const std::uint8_t rest[] = {
      l.heap_header_bytes, l.heap_size_offset,  l.top_of_stack,         l.state_link,       l.event_link,
      l.priority,          l.base_priority,     l.notify_state,         l.number,           l.name,
      l.link_next,         l.link_delta,        l.notify_waiting,       l.frame_r4,         l.frame_exc_return,
      l.frame_s16,         l.frame_basic_bytes, l.frame_extended_bytes, l.frame_basic_flag, l.guard_words,
      l.stack_fill};
  for (std::size_t i = 0; i < sizeof rest; ++i) b[22 + i] = rest[i];
  return b;
}

// The Cortex-M4F kernel's layout (control block of 48 bytes, 8-byte heap
// headers, the PendSV frame).
inline sim::gdb::KernelLayout kernel_like_layout() {
  sim::gdb::KernelLayout l{};
  l.max_priorities = 16;
  l.name_bytes = 12;
  l.current_task = 0x20006000;
  l.heap = 0x20000000;
  l.heap_bytes = 0x4000;
  l.tcb_bytes = 48;
  l.heap_header_bytes = 8;
  l.heap_size_offset = 4;
  l.top_of_stack = 0;
  l.state_link = 4;
  l.event_link = 16;
  l.priority = 28;
  l.base_priority = 29;
  l.notify_state = 31;
  l.number = 32;
  l.name = 36;
  l.link_next = 0;
  l.link_delta = 8;
  l.notify_waiting = 1;
  l.frame_r4 = 0;
  l.frame_exc_return = 32;
  l.frame_s16 = 36;
  l.frame_basic_bytes = 36;
  l.frame_extended_bytes = 100;
  l.frame_basic_flag = 0x10;
  l.guard_words = 4;
  l.stack_fill = 0xA5;
  return l;
}

// Another kernel: every field somewhere else, so that a reader that assumes
// the first layout instead of reading the descriptor shows it.
inline sim::gdb::KernelLayout shuffled_layout() {
  sim::gdb::KernelLayout l{};
  l.max_priorities = 8;
  l.name_bytes = 16;
  l.current_task = 0x20007F00;
  l.heap = 0x20001000;
  l.heap_bytes = 0x3000;
  l.tcb_bytes = 72;
  l.heap_header_bytes = 16;
  l.heap_size_offset = 8;
  l.top_of_stack = 68;
  l.state_link = 40;
  l.event_link = 0;
  l.priority = 12;
  l.base_priority = 14;
  l.notify_state = 13;
  l.number = 52;
  l.name = 20;
  l.link_next = 4;
  l.link_delta = 8;
  l.notify_waiting = 7;
  l.frame_r4 = 4;
  l.frame_exc_return = 0;
  l.frame_s16 = 40;
  l.frame_basic_bytes = 40;
  l.frame_extended_bytes = 104;
  l.frame_basic_flag = 0x10;
  l.guard_words = 2;
  l.stack_fill = 0x5C;
  return l;
}

struct FakeTask {
  enum class Where { kRunning, kReady, kDelayed, kOnQueue, kOnQueueTimed, kNotify, kNotifyTimed, kBlocked };
  std::string name;
  std::uint8_t priority = 1, base_priority = 1;
  Where where = Where::kReady;
  std::uint32_t delta = 0;  // in the delay list: ticks after the entry before it
  bool fp_frame = false, aligner = false, break_guard = false;
  std::uint32_t pc = 0x100, lr = 0x201;
  std::uint32_t seed = 0x1000;  // r<n> = seed + n, s<n> = seed + 0x100 + n, fpscr = seed + 0x200
  std::uint32_t stack_bytes = 512;
  // Set by the builder.
  std::uint32_t tcb = 0, top_of_stack = 0, sp = 0, stack_low = 0;
};

class FakeKernel {
 public:
  static constexpr std::uint32_t kDescriptorAddr = 0x00001000;

  // The target needs flash at 0 and RAM at 0x20000000 (64 KB). The
  // descriptor goes to kDescriptorAddr unless the target's memory holds an
  // image with its own (write_descriptor false).
  FakeKernel(FakeTarget &target, const sim::gdb::KernelLayout &layout, bool write_descriptor = true)
      : t_(target), l_(layout) {
    if (!write_descriptor) return;
    const auto bytes = encode_descriptor(l_);
    t_.set_bytes(kDescriptorAddr, bytes.data(), bytes.size());
    t_.symbols[sim::gdb::kDescriptorSymbol] = kDescriptorAddr;
  }

  // Lays the tasks out, numbered from 1 in the given order; the running one
  // (if any) gets the core's process stack pointer in its stack.
  void build(std::vector<FakeTask> &tasks) {
    std::uint32_t off = 0;
    std::uint32_t queue_block = 0;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      off = place_task(tasks[i], off, static_cast<std::uint16_t>(i + 1));
      if (i == 0) {
        // A queue between the tasks: its first word points at itself.
        queue_block = off;
        off = place_block(off, 64);
        const std::uint32_t q = l_.heap + queue_block + l_.heap_header_bytes;
        t_.set_word(q, q);
        t_.set_word(q + 4, q);
        receive_list_ = q + 8;
        t_.set_word(receive_list_, receive_list_);
      }
    }
    // The rest of the heap is one free block; its last 8 bytes stay unused.
    if (off + l_.heap_header_bytes + 8 < l_.heap_bytes) place_block(off, l_.heap_bytes - 8 - off);

    // Ready rings.
    std::map<unsigned, std::vector<FakeTask *>> rings;
    std::vector<FakeTask *> delayed, waiting;
    for (FakeTask &t : tasks) {
      switch (t.where) {
        case FakeTask::Where::kRunning:
        case FakeTask::Where::kReady: rings[t.priority].push_back(&t); break;
        case FakeTask::Where::kDelayed:
        case FakeTask::Where::kNotifyTimed: delayed.push_back(&t); break;
        case FakeTask::Where::kOnQueueTimed:
          delayed.push_back(&t);
          waiting.push_back(&t);
          break;
        case FakeTask::Where::kOnQueue: waiting.push_back(&t); break;
        case FakeTask::Where::kNotify:
        case FakeTask::Where::kBlocked: break;
      }
      const bool notify = t.where == FakeTask::Where::kNotify || t.where == FakeTask::Where::kNotifyTimed;
      const std::uint8_t state = notify ? l_.notify_waiting : 0;
      t_.set_bytes(t.tcb + l_.notify_state, &state, 1);
    }
    for (auto &[priority, ring] : rings) {
      std::vector<std::uint32_t> links;
      for (FakeTask *t : ring) links.push_back(t->tcb + l_.state_link);
      chain(links);
    }
    const std::uint32_t sentinel = delay_sentinel();
    std::vector<std::uint32_t> links{sentinel};
    for (FakeTask *t : delayed) {
      links.push_back(t->tcb + l_.state_link);
      t_.set_word(t->tcb + l_.state_link + l_.link_delta, t->delta);
    }
    chain(links);
    if (receive_list_) {
      std::vector<std::uint32_t> event{receive_list_};
      for (FakeTask *t : waiting) event.push_back(t->tcb + l_.event_link);
      chain(event);
    }
    t_.set_word(l_.current_task, 0);
    for (FakeTask &t : tasks) {
      if (t.where != FakeTask::Where::kRunning) continue;
      t_.set_word(l_.current_task, t.tcb);
      t_.regs[18] = t.top_of_stack - 64;  // the task runs on its stack, below its last saved context
    }
  }

  // Where the delay list's sentinel lives: after the heap, in RAM.
  std::uint32_t delay_sentinel() const { return l_.heap + l_.heap_bytes + 16; }

 private:
  std::uint32_t place_block(std::uint32_t off, std::uint32_t size) {
    t_.set_word(l_.heap + off + l_.heap_size_offset, size);
    return off + size;
  }

  std::uint32_t place_task(FakeTask &t, std::uint32_t off, std::uint16_t number) {
    const std::uint32_t size = (l_.heap_header_bytes + l_.tcb_bytes + t.stack_bytes + 7) & ~7u;
    const std::uint32_t block = l_.heap + off;
    t.tcb = block + l_.heap_header_bytes;
    t.stack_low = t.tcb + l_.tcb_bytes;
    const std::uint32_t end = block + size;
    std::vector<std::uint8_t> fill(end - t.stack_low, l_.stack_fill);
    if (t.break_guard) fill[1] = 0;
    t_.set_bytes(t.stack_low, fill.data(), fill.size());
    std::vector<std::uint8_t> zero(l_.tcb_bytes, 0);
    t_.set_bytes(t.tcb, zero.data(), zero.size());

    // The context: the hardware frame 8-byte aligned, one word above it
    // skipped when the aligner is set; the software frame below it.
    const std::uint32_t hw_bytes = t.fp_frame ? 104 : 32;
    const std::uint32_t hw = ((end - 96 - hw_bytes) & ~7u);
    t.sp = hw + hw_bytes + (t.aligner ? 4 : 0);
    t.top_of_stack = hw - (t.fp_frame ? l_.frame_extended_bytes : l_.frame_basic_bytes);
    for (unsigned r = 0; r < 4; ++r) t_.set_word(hw + 4 * r, t.seed + r);
    t_.set_word(hw + 16, t.seed + 12);
    t_.set_word(hw + 20, t.lr);
    t_.set_word(hw + 24, t.pc);
    t_.set_word(hw + 28, 0x01000000u | (t.aligner ? 0x200u : 0));
    for (unsigned r = 4; r <= 11; ++r) t_.set_word(t.top_of_stack + l_.frame_r4 + 4 * (r - 4), t.seed + r);
    t_.set_word(t.top_of_stack + l_.frame_exc_return, t.fp_frame ? 0xFFFFFFEDu : 0xFFFFFFFDu);
    if (t.fp_frame) {
      for (unsigned s = 0; s < 16; ++s) t_.set_word(hw + 32 + 4 * s, t.seed + 0x100 + s);
      t_.set_word(hw + 96, t.seed + 0x200);
      for (unsigned s = 16; s < 32; ++s) t_.set_word(t.top_of_stack + l_.frame_s16 + 4 * (s - 16), t.seed + 0x100 + s);
    }

    t_.set_word(t.tcb + l_.top_of_stack, t.top_of_stack);
    t_.set_bytes(t.tcb + l_.priority, &t.priority, 1);
    t_.set_bytes(t.tcb + l_.base_priority, &t.base_priority, 1);
    const std::uint8_t num[2] = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8)};
    t_.set_bytes(t.tcb + l_.number, num, 2);
    std::vector<std::uint8_t> name(l_.name_bytes, 0);
    for (std::size_t i = 0; i < t.name.size() && i + 1 < name.size(); ++i)
      name[i] = static_cast<std::uint8_t>(t.name[i]);
    t_.set_bytes(t.tcb + l_.name, name.data(), name.size());
    return place_block(off, size);
  }

  // Links a circular list in the given order (next and prev).
  void chain(const std::vector<std::uint32_t> &links) {
    const std::uint32_t prev_at = l_.link_next == 0 ? 4 : 0;
    for (std::size_t i = 0; i < links.size(); ++i) {
      t_.set_word(links[i] + l_.link_next, links[(i + 1) % links.size()]);
      t_.set_word(links[i] + prev_at, links[(i + links.size() - 1) % links.size()]);
    }
  }

  FakeTarget &t_;
  sim::gdb::KernelLayout l_;
  std::uint32_t receive_list_ = 0;
};

}  // namespace kxtest
