#include "sim/runner/stack_report.h"

#include <cstdio>

#include "seam/fiber.h"
#include "sim/gdb/kernel_tasks.h"
#include "sim/gdb/registers.h"

namespace sim::runner {

namespace {

// The start-up fills the main stack with the byte the kernel fills the task
// stacks with, below the few words it runs on itself.
constexpr std::uint8_t kMainStackFill = 0xA5;
constexpr const char *kMainStackBase = "__STACK_BASE", *kMainStackTop = "__STACK_TOP";
// The main stack region of an image is a few kilobytes; more is no image's.
constexpr std::uint32_t kMaxMainStackBytes = 1u << 20;

// Bytes from low upwards that still hold the fill.
std::uint32_t untouched(DebugTarget &target, std::uint32_t low, std::uint32_t high, std::uint8_t fill) {
  std::vector<std::uint8_t> bytes(high - low);
  if (bytes.empty() || !target.read_memory(low, bytes.data(), bytes.size())) return 0;
  std::uint32_t n = 0;
  while (n < bytes.size() && bytes[n] == fill) ++n;
  return n;
}

}  // namespace

std::vector<StackUse> read_stacks(DebugTarget &target, std::string &why) {
  std::vector<StackUse> stacks;
  if (const auto layout = gdb::read_kernel_layout(target, why)) {
    const std::uint32_t guard_bytes = layout->guard_words * 4u;
    for (const gdb::Task &t : gdb::read_tasks(target, *layout)) {
      StackUse s{t.name, t.stack_end - t.stack_low, 0, false};
      s.margin = untouched(target, t.stack_low, t.stack_end, layout->stack_fill);
      // The task that holds the processor has its stack pointer in the core, not saved.
      const std::uint32_t sp = t.holds_processor ? target.read_register(gdb::reg::kPsp) : t.top_of_stack;
      s.overflowed = t.guard_broken || sp < t.stack_low + guard_bytes;
      if (s.overflowed) s.margin = 0;
      stacks.push_back(s);
    }
  }
  const std::uint32_t base = target.symbol(kMainStackBase), top = target.symbol(kMainStackTop);
  if (base != 0 && top > base && top - base <= kMaxMainStackBytes) {
    const std::uint32_t margin = untouched(target, base, top, kMainStackFill);
    stacks.push_back({"", top - base, margin, margin == 0});
  } else {
    why = "the image has no main stack region";
  }
  return stacks;
}

std::vector<StackUse> read_host_stacks() {
  std::vector<StackUse> stacks;
  for (const seam::Fiber::StackUse &s : seam::Fiber::named_stacks()) {
    const auto bytes = static_cast<std::uint32_t>(s.bytes), used = static_cast<std::uint32_t>(s.used);
    stacks.push_back({s.name, bytes, bytes - used, used == bytes});
  }
  return stacks;
}

std::string format_stacks(const std::vector<StackUse> &stacks) {
  std::string out;
  char line[128];
  for (const StackUse &s : stacks) {
    const std::string name = s.name.empty() ? "main (MSP)" : "\"" + s.name + "\"";
    if (s.overflowed)
      std::snprintf(line, sizeof line, "stack %s: %u bytes, overflowed\n", name.c_str(), s.bytes);
    else
      std::snprintf(line, sizeof line, "stack %s: %u bytes, %u used, margin %u\n", name.c_str(), s.bytes,
                    s.bytes - s.margin, s.margin);
    out += line;
  }
  return out;
}

std::optional<std::string> running_task_name(DebugTarget &target) {
  std::string why;
  const auto layout = gdb::read_kernel_layout(target, why);
  if (!layout) return std::nullopt;
  std::uint8_t b[4];
  if (!target.read_memory(layout->current_task, b, 4)) return std::nullopt;
  const std::uint32_t tcb = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  std::vector<std::uint8_t> field(layout->name_bytes);
  if (tcb == 0 || !target.read_memory(tcb + layout->name, field.data(), field.size())) return std::nullopt;
  std::string name;
  for (std::uint8_t c : field) {
    if (c == 0) return name;
    name += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  return std::nullopt;  // no end inside the field: not a name any more
}

}  // namespace sim::runner
