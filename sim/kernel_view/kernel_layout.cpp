/*
 * Decodes the kernel's debug descriptor into the byte offsets by which the recorder finds its way
 * through tasks, queues and the scheduler's state. read_layout copies the bytes out of the image
 * and hands them to parse_layout, which checks them and fills the layout. Both return nothing on
 * failure, with the reason in why.
 */
#include "sim/kernel_view/kernel_layout.h"

namespace sim::kview {

namespace {

constexpr std::uint32_t kMagic = 0x4244584Bu;  // "KXDB"
// Bytes of version 2 with 32-bit pointers; each wider pointer adds to it.
constexpr std::size_t kBytes32 = 55;

std::uint64_t little(const std::uint8_t *p, unsigned n) {
  std::uint64_t v = 0;
  for (unsigned i = n; i-- > 0;) v = v << 8 | p[i];
  return v;
}

}  // namespace

std::optional<KernelLayout> parse_layout(const std::uint8_t *b, std::size_t n, unsigned pointer_bytes,
                                         std::string &why) {
  if (pointer_bytes != 4 && pointer_bytes != 8) {
    why = "addresses of " + std::to_string(pointer_bytes) + " bytes";
    return std::nullopt;
  }
  // Two pointers, the scheduler's and the heap's, lie before the later fields, so 8-byte pointers
  // move those by 2 * (8 - 4) = 8: the heap's size is at 16 with 4-byte pointers and at 24 with
  // 8-byte ones.
  const std::size_t wide = 2 * (pointer_bytes - 4);
  if (n < 6 || little(b, 4) != kMagic) {
    why = "no kernel descriptor (bad magic)";
    return std::nullopt;
  }
  // Both the length stated in b[5] and the bytes at hand must reach the last field decoded; a
  // longer descriptor is accepted and its extra bytes are ignored.
  if (b[4] < kMinDescriptorVersion || b[5] < kBytes32 + wide || n < kBytes32 + wide) {
    why = "kernel descriptor version " + std::to_string(b[4]) + "; the kernel view reads version " +
          std::to_string(kMinDescriptorVersion) + " and later";
    return std::nullopt;
  }
  KernelLayout l{};
  l.pointer_bytes = pointer_bytes;
  l.max_priorities = b[6];
  l.name_bytes = b[7];
  l.scheduler = little(b + 8, pointer_bytes);
  l.heap = little(b + 8 + pointer_bytes, pointer_bytes);
  l.heap_bytes = static_cast<std::uint32_t>(little(b + 16 + wide, 4));
  l.heap_header_bytes = b[22 + wide];
  l.heap_size_offset = b[23 + wide];
  // The one-byte fields after the pointers, the heap's size and the
  // control block's: at 24 with 32-bit pointers.
  const std::uint8_t *f = b + 24 + wide;
  const unsigned tcb_bytes = static_cast<unsigned>(little(b + 20 + wide, 2));
  l.tcb_bytes = tcb_bytes;
  l.tcb_top_of_stack = f[0];
  l.stack_fill = f[18];
  l.tcb_state_link = f[1];
  l.tcb_event_link = f[2];
  l.tcb_priority = f[3];
  l.tcb_base_priority = f[4];
  l.tcb_notify_state = f[5];
  l.tcb_number = f[6];
  l.tcb_name = f[7];
  l.link_next = f[8];
  l.notify_waiting = f[10];
  const std::uint8_t *v2 = b + 43 + wide;
  l.sched_top_ready = v2[0];
  l.sched_ready_lists = v2[1];
  l.sched_tick_count = v2[2];
  l.sched_running = v2[3];
  l.queue_waiting_send = v2[4];
  l.queue_waiting_receive = v2[5];
  l.queue_mutex_holder = v2[6];
  l.queue_messages = v2[7];
  l.queue_length = v2[8];
  l.queue_item_size = v2[9];
  l.queue_type = v2[10];
  l.waiter_task = v2[11];
  const unsigned p = pointer_bytes;
  // The limit of 32 priorities is the width of the mask of ready priorities, which the recorder
  // shifts by a priority. A link is taken to be two pointers wide, so link_next can be at most p.
  const bool fits = l.tcb_name + l.name_bytes <= tcb_bytes && l.tcb_event_link + p <= tcb_bytes &&
                    l.tcb_priority < tcb_bytes && l.tcb_notify_state < tcb_bytes && l.name_bytes > 0 &&
                    l.max_priorities > 0 && l.max_priorities <= 32 && l.link_next + p <= 2 * p;
  if (!fits) {
    why = "kernel descriptor with fields outside the structures they describe";
    return std::nullopt;
  }
  return l;
}

std::optional<KernelLayout> read_layout(KernelMemory &memory, std::string &why) {
  const Address at = memory.descriptor();
  if (at == 0) {
    why = "the image has no kernel descriptor";
    return std::nullopt;
  }
  // Room for 55 + 8 = 63 bytes, the size with 8-byte pointers. The test of n keeps a larger size
  // from running past the buffer; a width of 6 gets through it and is refused by parse_layout.
  std::uint8_t bytes[kBytes32 + 8];
  const std::size_t n = kBytes32 + 2 * (memory.pointer_bytes() - 4);
  if (n > sizeof bytes || !memory.read(at, bytes, n)) {
    why = "the kernel descriptor cannot be read";
    return std::nullopt;
  }
  return parse_layout(bytes, n, memory.pointer_bytes(), why);
}

}  // namespace sim::kview
