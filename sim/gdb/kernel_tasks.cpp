/*
 * Finds a kernel's tasks by reading the target's memory, with no help from code running on the
 * target. A descriptor in the image supplies the field offsets. The heap is then copied in one
 * read and walked block by block for control blocks, and the list links in them give each task's
 * state. SavedContext turns register numbers into addresses in the frames stacked for a task that
 * is switched out. The layout has to pass parse_kernel_layout before anything else uses it,
 * because the later steps index with its offsets unchecked.
 */
#include "sim/gdb/kernel_tasks.h"

#include <map>

#include "regs/exception_frame.h"
#include "sim/gdb/registers.h"

namespace sim::gdb {

namespace {

// More would not be a heap this core's memory can hold.
constexpr std::uint32_t kMaxHeapBytes = 1u << 20;

// Assembles a little-endian word. The top byte is widened before its shift, since a value of 0x80
// or more shifted by 24 would not fit an int.
std::uint32_t u32(const std::uint8_t *p) {
  return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t u16(const std::uint8_t *p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// An empty result means the memory could not be read, which keeps a failed read distinct from a
// stored zero.
std::optional<std::uint32_t> read_word(DebugTarget &target, std::uint32_t addr) {
  std::uint8_t b[4];
  if (!target.read_memory(addr, b, 4)) return std::nullopt;
  return u32(b);
}

}  // namespace

// Accepts a descriptor only after magic, version, size and field bounds have all passed, and
// otherwise leaves the reason in why. The first test asks for 6 bytes because the version and size
// bytes at 4 and 5 are read next, even for the message that rejects them.
std::optional<KernelLayout> parse_kernel_layout(const std::uint8_t *b, std::size_t n, std::string &why) {
  if (n < 6 || u32(b) != kDescriptorMagic) {
    why = "no kernel descriptor (bad magic)";
    return std::nullopt;
  }
  // A later version only adds fields after these.
  if (b[4] < kDescriptorVersion || b[5] < kDescriptorBytes || n < kDescriptorBytes) {
    why = "kernel descriptor version " + std::to_string(b[4]) + ", size " + std::to_string(b[5]) +
          "; this debugger reads version " + std::to_string(kDescriptorVersion) + " and later";
    return std::nullopt;
  }
  KernelLayout l{};
  l.max_priorities = b[6];
  l.name_bytes = b[7];
  l.current_task = u32(b + 8);
  l.heap = u32(b + 12);
  l.heap_bytes = u32(b + 16);
  l.tcb_bytes = u16(b + 20);
  l.heap_header_bytes = b[22];
  l.heap_size_offset = b[23];
  l.top_of_stack = b[24];
  l.state_link = b[25];
  l.event_link = b[26];
  l.priority = b[27];
  l.base_priority = b[28];
  l.notify_state = b[29];
  l.number = b[30];
  l.name = b[31];
  l.link_next = b[32];
  l.link_delta = b[33];
  l.notify_waiting = b[34];
  l.frame_r4 = b[35];
  l.frame_exc_return = b[36];
  l.frame_s16 = b[37];
  l.frame_basic_bytes = b[38];
  l.frame_extended_bytes = b[39];
  l.frame_basic_flag = b[40];
  l.guard_words = b[41];
  l.stack_fill = b[42];
  // Fields that must lie inside what they describe; a descriptor that breaks
  // this would make the reader look outside a control block.
  const unsigned tcb = l.tcb_bytes;
  // Offsets come from single bytes, so these sums cannot wrap. For example, with an 80-byte
  // control block a state_link of 68 passes (68 + 12 = 80) and 69 fails. The 32 bytes cover r4 to
  // r11 and the 64 cover s16 to s31. The heap limit also bounds the buffer that read_tasks
  // allocates.
  const bool fits = l.top_of_stack + 4u <= tcb && l.state_link + 12u <= tcb && l.event_link + 8u <= tcb &&
                    l.priority < tcb && l.base_priority < tcb && l.notify_state < tcb && l.number + 2u <= tcb &&
                    l.name + unsigned{l.name_bytes} <= tcb && l.name_bytes > 0 && l.link_next + 4u <= 12u &&
                    l.link_delta + 4u <= 12u && l.heap_size_offset + 4u <= l.heap_header_bytes &&
                    l.frame_r4 + 32u <= l.frame_basic_bytes && l.frame_exc_return + 4u <= l.frame_basic_bytes &&
                    l.frame_s16 + 64u <= l.frame_extended_bytes && l.heap_bytes <= kMaxHeapBytes;
  if (!fits) {
    why = "kernel descriptor with fields outside the structures they describe";
    return std::nullopt;
  }
  return l;
}

// Address 0 from the symbol lookup counts as no descriptor. Just kDescriptorBytes are read, so the
// extra fields of a longer, later descriptor are ignored.
std::optional<KernelLayout> read_kernel_layout(DebugTarget &target, std::string &why) {
  const std::uint32_t addr = target.symbol(kDescriptorSymbol);
  if (addr == 0) {
    why = "the image has no kernel descriptor";
    return std::nullopt;
  }
  std::uint8_t bytes[kDescriptorBytes];
  if (!target.read_memory(addr, bytes, sizeof bytes)) {
    why = "the kernel descriptor cannot be read";
    return std::nullopt;
  }
  return parse_kernel_layout(bytes, sizeof bytes, why);
}

std::string describe(const Task &t) {
  std::string s;
  switch (t.state) {
    case Task::State::kRunning: s = "running"; break;
    case Task::State::kReady: s = "ready"; break;
    case Task::State::kDelayed: s = "delayed"; break;
    case Task::State::kWaitingOnQueue: s = "waiting on a queue"; break;
    case Task::State::kWaitingForNotification: s = "waiting for a notification"; break;
    case Task::State::kBlocked: s = "blocked"; break;
    case Task::State::kUnknown: s = "state unknown"; break;
  }
  // A delayed task reads "delayed 40 ticks", while the other states read like "waiting on a queue
  // for 40 ticks".
  if (t.ticks_left) s += (t.state == Task::State::kDelayed ? " " : " for ") + std::to_string(*t.ticks_left) + " ticks";
  s += ", priority " + std::to_string(t.priority);
  if (t.priority != t.base_priority) s += " (inherited, base " + std::to_string(t.base_priority) + ")";
  if (t.guard_broken) s += ", stack overflowed";
  return s;
}

namespace {

// The kernel's heap as read in one piece, with its words by address.
struct HeapCopy {
  std::uint32_t base;
  std::vector<std::uint8_t> bytes;
  // Compares by subtraction so that an address near the top of the range cannot wrap. With base
  // 0x20000000 and 256 bytes, a word at 0x200000FC fits (4 <= 256 - 252) and one at 0x200000FE
  // does not (4 > 2).
  bool holds(std::uint32_t addr, std::uint32_t n) const {
    return addr >= base && addr - base <= bytes.size() && n <= bytes.size() - (addr - base);
  }
  // Does no bounds check: the caller must know that the word lies in the copy, from holds() or
  // from an address inside a control block already found.
  std::uint32_t word(std::uint32_t addr) const { return u32(&bytes[addr - base]); }
};

// The tasks whose control blocks the heap's blocks hold (the blocks tile
// the heap from its start), without their states.
std::vector<Task> tasks_in_heap(const HeapCopy &heap, const KernelLayout &l, std::optional<std::uint32_t> current) {
  std::vector<Task> tasks;
  for (std::uint32_t off = 0; off + l.heap_header_bytes <= heap.bytes.size();) {
    const std::uint32_t size = u32(&heap.bytes[off + l.heap_size_offset]);
    // A size below the header, zero included, would stall or misalign the walk, and one past the
    // heap's end would leave the copy. The walk stops here because the next block's start is then
    // unknown; tasks already found are kept.
    if (size < l.heap_header_bytes || size > heap.bytes.size() - off) break;
    // With an 8-byte header, an 80-byte control block and a 512-byte block at offset 0, tcb is
    // heap + 8 and the stack runs from heap + 88 to heap + 512.
    const std::uint32_t tcb = l.heap + off + l.heap_header_bytes;
    const std::uint32_t end = l.heap + off + size;
    // Advanced before the tests below, so that each continue moves on to the next block.
    off += size;
    if (end - tcb < l.tcb_bytes) continue;
    const std::uint8_t *p = &heap.bytes[tcb - l.heap];
    const std::uint32_t top = u32(p + l.top_of_stack);
    // A task's saved stack pointer lies in its own stack, with room for a
    // frame. The running task is a task wherever its stack pointer went: it
    // may be the one whose stack overflowed.
    const bool in_stack =
        top >= tcb + l.tcb_bytes && top % 4 == 0 && top <= end && end - top >= l.frame_basic_bytes + FRAME_BASIC_BYTES;
    // Nothing checked here marks a block as a control block, so its contents decide: the stack
    // pointer first, then the priorities and the name.
    if (!in_stack && !(current && *current == tcb)) continue;
    Task t{};
    t.tcb = tcb;
    t.number = u16(p + l.number);
    t.priority = p[l.priority];
    t.base_priority = p[l.base_priority];
    if (t.priority >= l.max_priorities || t.base_priority >= l.max_priorities) continue;
    std::size_t len = 0;
    while (len < l.name_bytes && p[l.name + len] != 0) ++len;
    if (len == l.name_bytes) continue;  // a task's name always ends inside its field
    for (std::size_t i = 0; i < len; ++i) {
      const char c = static_cast<char>(p[l.name + i]);
      // Bytes from 0x80 up become '?' whether char is signed (negative, below 0x20) or unsigned
      // (above 0x7E).
      t.name += c >= 0x20 && c < 0x7F ? c : '?';
    }
    t.top_of_stack = top;
    t.stack_low = tcb + l.tcb_bytes;
    t.stack_end = end;
    // Only the current task can get here with its pointer outside its stack, which already shows
    // an overflow. Otherwise the guard words at the stack's low end, the last part a descending
    // stack reaches, must still hold the fill byte.
    t.guard_broken = !in_stack;
    for (unsigned i = 0; i < l.guard_words * 4u && t.stack_low + i < end; ++i)
      if (heap.bytes[t.stack_low + i - l.heap] != l.stack_fill) t.guard_broken = true;
    tasks.push_back(t);
  }
  return tasks;
}

// Each task's state, from the list its state link is on and its event link.
void read_states(DebugTarget &target, const HeapCopy &heap, const KernelLayout &l, std::vector<Task> &tasks) {
  std::map<std::uint32_t, std::size_t> by_state_link;
  // Keyed by the address of the link, not of the control block, because list entries point at
  // links. An address missing from this map is taken for a list's sentinel.
  for (std::size_t i = 0; i < tasks.size(); ++i) by_state_link[tasks[i].tcb + l.state_link] = i;
  // Links inside the heap come from the copy; a sentinel may lie elsewhere and is read from the
  // target.
  const auto next_of = [&](std::uint32_t link) -> std::optional<std::uint32_t> {
    if (heap.holds(link + l.link_next, 4)) return heap.word(link + l.link_next);
    return read_word(target, link + l.link_next);
  };
  for (Task &t : tasks) {
    const std::uint32_t own = t.tcb + l.state_link;
    const bool on_event = heap.word(t.tcb + l.event_link + l.link_next) != 0;
    const bool notify_wait = heap.bytes[t.tcb + l.notify_state - l.heap] == l.notify_waiting;
    std::optional<std::uint32_t> link = heap.word(own + l.link_next);
    bool delayed = false, known = true;
    // A zero next pointer means the task is on no list.
    if (*link == 0) {
      link.reset();
    } else {
      // A ready ring holds only tasks; the delay list also its sentinel.
      std::optional<std::uint32_t> sentinel;
      std::size_t steps = 0;
      // Follows the ring from this task until it returns to itself or meets an address that is no
      // task's link. Ready tasks A, B, C linked in a ring bring A back to A with no sentinel. The
      // step limit ends a damaged ring that never returns.
      while (link && *link != own && steps++ <= tasks.size()) {
        if (!by_state_link.count(*link)) {
          sentinel = link;
          break;
        }
        link = next_of(*link);
      }
      if (sentinel) {
        delayed = true;
        // Each entry in the delay list holds its ticks after the entry before it, so the time left
        // is the sum from the head. With deltas 5, 3 and 0, the second and third tasks both have 8
        // ticks left.
        std::uint32_t total = 0;
        std::optional<std::uint32_t> e = next_of(*sentinel);
        for (steps = 0; e && by_state_link.count(*e) && steps <= tasks.size(); ++steps) {
          total += heap.word(*e + l.link_delta);
          if (*e == own) break;
          e = next_of(*e);
        }
        if (e && *e == own)
          t.ticks_left = total;
        else
          known = false;
      } else if (!link || *link != own) {
        known = false;
      }
    }
    // Order matters: a queue wait with a timeout is also on the delay list, so the event link is
    // tested before the delay. The notification value counts only when the task is off the ready
    // ring.
    if (!known)
      t.state = Task::State::kUnknown;
    else if (on_event)
      t.state = Task::State::kWaitingOnQueue;
    else if (notify_wait && (delayed || !link))
      t.state = Task::State::kWaitingForNotification;
    else if (delayed)
      t.state = Task::State::kDelayed;
    else if (link)
      t.state = Task::State::kReady;
    else
      t.state = Task::State::kBlocked;
  }
}

}  // namespace

// Returns no tasks if the heap is empty or cannot be read. If just the current-task pointer is
// unreadable, the tasks are still listed but none holds the processor.
std::vector<Task> read_tasks(DebugTarget &target, const KernelLayout &l) {
  HeapCopy heap{l.heap, std::vector<std::uint8_t>(l.heap_bytes)};
  if (heap.bytes.empty() || !target.read_memory(l.heap, heap.bytes.data(), heap.bytes.size())) return {};
  const auto current = read_word(target, l.current_task);
  std::vector<Task> tasks = tasks_in_heap(heap, l, current);
  read_states(target, heap, l, tasks);

  // The running task holds the processor once its stack is the process stack.
  const std::uint32_t psp = target.read_register(reg::kPsp);
  for (Task &t : tasks) {
    // Both ends are included, since the stack pointer of an empty stack equals stack_end. A
    // current task whose stack is not yet in use does not count as holding the processor.
    t.holds_processor = current && *current == t.tcb && psp >= t.stack_low && psp <= t.stack_end;
    if (t.holds_processor) t.state = Task::State::kRunning;
  }
  return tasks;
}

SavedContext::SavedContext(DebugTarget &target, const KernelLayout &layout, std::uint32_t top_of_stack)
    : target_(target), layout_(layout), top_(top_of_stack) {}

std::optional<std::uint32_t> SavedContext::word(std::uint32_t addr) { return read_word(target_, addr); }

// A clear flag in the saved exception return value means that floating-point registers were
// stacked too. An unreadable word is treated as a basic frame.
bool SavedContext::extended() {
  const auto exc = word(top_ + layout_.frame_exc_return);
  return exc && (*exc & layout_.frame_basic_flag) == 0;
}

// The registers saved by software lie at top_, below the frame that exception entry stacked. With
// frame_basic_bytes of 36 and top_ at 0x20001000, the hardware frame starts at 0x20001024.
std::uint32_t SavedContext::hardware_frame() {
  return top_ + (extended() ? layout_.frame_extended_bytes : layout_.frame_basic_bytes);
}

// Gives the address where a register is saved, or nothing if it has no slot. That covers the stack
// pointers, CONTROL, and the floating-point registers of a task with a basic frame.
std::optional<std::uint32_t> SavedContext::slot(unsigned n) {
  const std::uint32_t hw = hardware_frame();
  if (n <= 3) return hw + 4 * n;
  if (n <= 11) return top_ + layout_.frame_r4 + 4 * (n - 4);
  if (n == 12) return hw + 4 * FRAME_R12;
  if (n == reg::kLr) return hw + 4 * FRAME_LR;
  if (n == reg::kPc) return hw + 4 * FRAME_PC;
  if (n == reg::kXpsr) return hw + 4 * FRAME_XPSR;
  if (n >= reg::kS0 && n <= reg::kFpscr && extended()) {
    const unsigned s = n - reg::kS0;
    if (n == reg::kFpscr) return hw + 4 * FRAME_FPSCR;
    if (s < 16) return hw + 4 * (FRAME_S0 + s);
    return top_ + layout_.frame_s16 + 4 * (s - 16);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> SavedContext::read(unsigned n) {
  if (n == reg::kSp || n == reg::kPsp) {
    // The task's stack pointer before the exception entry stacked its frame.
    const bool ext = extended();
    const auto xpsr = word(hardware_frame() + 4 * FRAME_XPSR);
    if (!xpsr) return std::nullopt;
    // The stack pointer is not stored but computed as the address just past the hardware frame. A
    // 32-byte frame at 0x20001024 gives 0x20001044, or 0x20001048 if the xPSR bit says that entry
    // skipped a word for alignment.
    return hardware_frame() + (ext ? FRAME_EXTENDED_BYTES : FRAME_BASIC_BYTES) + ((*xpsr & FRAME_XPSR_ALIGNED) ? 4 : 0);
  }
  if (n == reg::kMsp) return target_.read_register(reg::kMsp);  // one main stack for all
  // Not saved in the frame, so it is rebuilt: a task runs on the process stack, and its
  // floating-point context is active exactly when the frame is extended.
  if (n == reg::kControl) return CONTROL_SPSEL | (extended() ? CONTROL_FPCA : 0);
  const auto at = slot(n);
  if (!at) return std::nullopt;
  const auto v = word(*at);
  if (v && n == reg::kXpsr) return *v & ~FRAME_XPSR_ALIGNED;
  return v;
}

// Changes the saved copy in the target's memory, which the task gets back when it is next
// restored. Registers without a slot, the stack pointer among them, are refused with false.
bool SavedContext::write(unsigned n, std::uint32_t value) {
  const auto at = slot(n);
  if (!at) return false;
  if (n == reg::kXpsr) {
    // The aligner bit belongs to the frame, not to the task's xPSR.
    const auto old = word(*at);
    if (!old) return false;
    value = (value & ~FRAME_XPSR_ALIGNED) | (*old & FRAME_XPSR_ALIGNED);
  }
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  return target_.write_memory(*at, b, 4);
}

}  // namespace sim::gdb
