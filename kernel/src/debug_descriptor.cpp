// What a debugger needs to show each task as a thread, exported as one
// constant in flash so that it never has to guess at the kernel's internals.
//
// Finding the tasks: every control block is the start of a block of the
// kernel heap, and tasks are never freed. The heap's blocks tile it from its
// start, each beginning with a header that holds the block's size (header
// included); the walk ends at a size of 0 or one that runs past the end. A
// block holds a task when its first word (pxTopOfStack) points into the
// block past the control block, where the task's stack is; queues and
// timers never do. A list walk would not do: a task blocked without a time
// limit on a notification or a plain delay is on no list at all.
//
// A task's state follows from its links: the one running is pxCurrentTCB; a
// linked state link is in a ready ring (whose links are all tasks') or in
// the delay list (whose sentinel is no task's), each entry holding its
// delta to the one before; a linked event link waits on a queue.
//
// A task that is not running has its context on its stack, at pxTopOfStack,
// as the switch code left it: r4-r11 and EXC_RETURN, with s16-s31 between
// them and the hardware frame when EXC_RETURN's floating-point bit is clear
// (an extended frame); then the frame the exception entry stacked (r0-r3,
// r12, lr, pc, xpsr, and s0-s15, fpscr and a reserved word when extended).
//
// Version 2 adds, after the fields of version 1, what a viewer of the
// kernel's objects needs: where the scheduler keeps the ready set and the
// tick count, and the fields of a queue (semaphores and mutexes are queues)
// and of a task's wait on one.
//
// The format is fixed by the offsets asserted below (little-endian; the two
// pointer fields are as wide as an address, 32 bits on the target, so that
// a host build exports the same fields for its own layout); a change of it
// changes the version.
#include <stddef.h>
#include <stdint.h>

#include "kx_internal.h"
#include "regs/exception_frame.h"

extern "C" {
extern uint8_t ucHeap[configTOTAL_HEAP_SIZE];
}

namespace {

// The switch code's frame (kernel/port/cortex-m4f/port.cpp, PendSV): it
// stores s16-s31 first when it stores them, then r4-r11 and EXC_RETURN
// below them.
constexpr uint8_t kFrameR4 = 0;
constexpr uint8_t kFrameExcReturn = 8 * 4;
constexpr uint8_t kFrameS16 = 9 * 4;
constexpr uint8_t kFrameBasicBytes = 9 * 4;
constexpr uint8_t kFrameExtendedBytes = 9 * 4 + 16 * 4;

// The heap's block header (kernel/src/heap.cpp): offset of the next free
// block, then the size.
constexpr uint8_t kHeapHeaderBytes = 8;
constexpr uint8_t kHeapSizeOffset = 4;
// Neither file exports these as constants: the emulated-core test
// port_debug reads them back from a running kernel.

}  // namespace

struct kx_debug_descriptor_t {
  uint32_t magic;  // "KXDB"
  uint8_t version;
  uint8_t size;  // bytes of this descriptor
  uint8_t max_priorities;
  uint8_t name_bytes;               // the name field, NUL included
  kx_task *volatile *current_task;  // &pxCurrentTCB
  uint8_t *heap;
  uint32_t heap_bytes;
  uint16_t tcb_bytes;  // the task's stack starts right after the control block
  uint8_t heap_header_bytes;
  uint8_t heap_size_offset;
  // In the control block.
  uint8_t tcb_top_of_stack;
  uint8_t tcb_state_link;
  uint8_t tcb_event_link;
  uint8_t tcb_priority;  // one byte each
  uint8_t tcb_base_priority;
  uint8_t tcb_notify_state;
  uint8_t tcb_number;  // 16 bits: creation order, from 1
  uint8_t tcb_name;
  // In a link and a delay-list link; the notify state of a waiting task.
  uint8_t link_next;
  uint8_t link_delta;
  uint8_t notify_waiting;
  // The saved context, from pxTopOfStack.
  uint8_t frame_r4;
  uint8_t frame_exc_return;
  uint8_t frame_s16;
  uint8_t frame_basic_bytes;  // where the hardware frame starts
  uint8_t frame_extended_bytes;
  uint8_t frame_basic_flag;  // EXC_RETURN bit set for a frame without s16-s31
  // The guard at the low end of each stack, as the switch checks it.
  uint8_t guard_words;
  uint8_t stack_fill;  // every byte of a fresh stack
  // Version 2. In the scheduler's state, from the running task's pointer.
  uint8_t sched_top_ready;    // 32 bits: bit p set, ring p is not empty
  uint8_t sched_ready_lists;  // a pointer per priority: the head link of the ring, or 0
  uint8_t sched_tick_count;   // 32 bits
  uint8_t sched_running;      // one byte: the scheduler has started
  // In a queue: the two waiting lists (sentinel links whose entries are
  // the waits' links), the mutex holder (a task, or 0), and three 32-bit
  // counts; the kind is one byte (0 queue, 1 mutex, 2 counting, 3 binary
  // semaphore, 4 recursive mutex).
  uint8_t queue_waiting_send;
  uint8_t queue_waiting_receive;
  uint8_t queue_mutex_holder;
  uint8_t queue_messages;
  uint8_t queue_length;
  uint8_t queue_item_size;
  uint8_t queue_type;
  // In a wait on a queue (its link first): the waiting task.
  uint8_t waiter_task;
};

// After the two pointers every field moves by the width they add.
constexpr size_t kWide = 2 * (sizeof(void *) - 4);
static_assert(offsetof(kx_debug_descriptor_t, current_task) == 8 &&
                  offsetof(kx_debug_descriptor_t, heap) == 8 + sizeof(void *) &&
                  offsetof(kx_debug_descriptor_t, tcb_bytes) == 20 + kWide &&
                  offsetof(kx_debug_descriptor_t, tcb_top_of_stack) == 24 + kWide &&
                  offsetof(kx_debug_descriptor_t, link_next) == 32 + kWide &&
                  offsetof(kx_debug_descriptor_t, frame_r4) == 35 + kWide &&
                  offsetof(kx_debug_descriptor_t, stack_fill) == 42 + kWide &&
                  offsetof(kx_debug_descriptor_t, waiter_task) == 54 + kWide &&
                  sizeof(kx_debug_descriptor_t) == (sizeof(void *) == 4 ? 56 : 64),
              "the layout debuggers read");
static_assert(sizeof(kx_task) <= 0xFFFF && offsetof(kx_task, pcTaskName) <= 0xFF &&
                  offsetof(kx_task, pcTaskName) + configMAX_TASK_NAME_LEN <= sizeof(kx_task),
              "control block offsets fit a byte");
static_assert(offsetof(kx::DeltaLink, link) == 0, "a delay-list entry starts with its link");
static_assert(offsetof(kx::Scheduler, pxCurrentTCB) == 0, "the scheduler state starts with the running task");
static_assert(sizeof(kx_task::uxTCBNumber) == 2 && sizeof(kx_task::uxPriority) == 1 &&
                  sizeof(kx_task::uxBasePriority) == 1 && sizeof(kx_task::ucNotifyState) == 1 &&
                  sizeof(kx_task::pxTopOfStack) == sizeof(void *) && sizeof(kx::Link::next) == sizeof(void *) &&
                  sizeof(kx::DeltaLink::delta) == 4 && sizeof(kx::Scheduler::uxTopReadyPriority) == 4 &&
                  sizeof(kx::Scheduler::xTickCount) == 4 && sizeof(kx::Scheduler::xSchedulerRunning) == 1 &&
                  sizeof(kx_queue::uxMessagesWaiting) == 4 && sizeof(kx_queue::uxLength) == 4 &&
                  sizeof(kx_queue::uxItemSize) == 4 && sizeof(kx_queue::ucQueueType) == 1,
              "the widths the descriptor gives");
static_assert(sizeof(kx::Scheduler) <= 0xFF && sizeof(kx_queue) <= 0xFF && offsetof(kx::Waiter, link) == 0,
              "scheduler and queue offsets fit a byte");
static_assert((kx::kStackFill & 0xFF) * 0x01010101u == kx::kStackFill, "one fill byte");

extern "C" {

// Declared before it is defined: a const object is otherwise local to the file.
extern const kx_debug_descriptor_t kx_debug_descriptor;
[[gnu::used]] constinit const kx_debug_descriptor_t kx_debug_descriptor = {
    0x4244584Bu,  // "KXDB" in memory order
    2,
    sizeof(kx_debug_descriptor_t),
    configMAX_PRIORITIES,
    configMAX_TASK_NAME_LEN,
    &kx_sched.pxCurrentTCB,
    ucHeap,
    sizeof(ucHeap),
    sizeof(kx_task),
    kHeapHeaderBytes,
    kHeapSizeOffset,
    offsetof(kx_task, pxTopOfStack),
    offsetof(kx_task, xStateLink),
    offsetof(kx_task, pxWaiter),  // not 0 while the task waits on a queue
    offsetof(kx_task, uxPriority),
    offsetof(kx_task, uxBasePriority),
    offsetof(kx_task, ucNotifyState),
    offsetof(kx_task, uxTCBNumber),
    offsetof(kx_task, pcTaskName),
    offsetof(kx::Link, next),
    offsetof(kx::DeltaLink, delta),
    kx::kNotifyWaiting,
    kFrameR4,
    kFrameExcReturn,
    kFrameS16,
    kFrameBasicBytes,
    kFrameExtendedBytes,
    EXC_RETURN_BASIC,
    kx::kGuardWords,
    kx::kStackFill & 0xFF,
    offsetof(kx::Scheduler, uxTopReadyPriority),
    offsetof(kx::Scheduler, pxReadyTasksLists),
    offsetof(kx::Scheduler, xTickCount),
    offsetof(kx::Scheduler, xSchedulerRunning),
    offsetof(kx_queue, xTasksWaitingToSend),
    offsetof(kx_queue, xTasksWaitingToReceive),
    offsetof(kx_queue, pxMutexHolder),
    offsetof(kx_queue, uxMessagesWaiting),
    offsetof(kx_queue, uxLength),
    offsetof(kx_queue, uxItemSize),
    offsetof(kx_queue, ucQueueType),
    offsetof(kx::Waiter, task),
};

}  // extern "C"
