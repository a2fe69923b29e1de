// Where the kernel keeps what the recorder reads, from the image's debug
// descriptor (kx_debug_descriptor, kernel/src/debug_descriptor.cpp,
// version 2 or later): its pointer fields are as wide as the core's
// addresses, and every field after them moves by the width they add.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/kernel_view/kernel_events.h"

namespace sim::kview {

struct KernelLayout {
  unsigned pointer_bytes;
  unsigned max_priorities, name_bytes;
  Address scheduler;  // the running task's pointer, first in the scheduler's state
  Address heap;       // the kernel's heap, whose blocks tile it from its start
  std::uint32_t heap_bytes;
  unsigned heap_header_bytes, heap_size_offset;
  unsigned tcb_bytes;  // a task's stack starts right after its control block
  unsigned tcb_top_of_stack, stack_fill;
  // In a control block.
  unsigned tcb_state_link, tcb_event_link, tcb_priority, tcb_base_priority, tcb_notify_state, tcb_number, tcb_name;
  unsigned link_next, notify_waiting;
  // In the scheduler's state.
  unsigned sched_top_ready, sched_ready_lists, sched_tick_count, sched_running;
  // In a queue and a wait on one.
  unsigned queue_waiting_send, queue_waiting_receive, queue_mutex_holder, queue_messages, queue_length, queue_item_size,
      queue_type;
  unsigned waiter_task;
};

constexpr std::uint8_t kMinDescriptorVersion = 2;

// Checks and decodes a descriptor's bytes; nothing, with the reason, if it
// is not one this reader understands.
std::optional<KernelLayout> parse_layout(const std::uint8_t *bytes, std::size_t n, unsigned pointer_bytes,
                                         std::string &why);
// Finds the image's descriptor through the memory view and decodes it.
std::optional<KernelLayout> read_layout(KernelMemory &memory, std::string &why);

}  // namespace sim::kview
