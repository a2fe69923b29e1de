// The seam between host-compiled firmware and the virtual board.
//
// On the target these operations are single instructions or register
// accesses; in a host build they land here, in the board that is running.
// Every call is an interrupt point: pending exceptions that the current
// masks allow are taken before it returns.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Memory-mapped access of 1, 2 or 4 bytes. Costs bus cycles of virtual time.
uint32_t kx_bus_read(uint32_t addr, uint32_t size);
void kx_bus_write(uint32_t addr, uint32_t value, uint32_t size);
// A poll loop on a word: reads it until its bits under mask no longer read
// value, each read a kx_bus_read of 4 bytes. The counted form reads at most
// max_polls times and returns max_polls less the reads that saw value (0:
// it gave up). The board may let polls that cannot see a change pass in
// one step of virtual time; the time, the exceptions taken and the count
// are those of reading one by one.
void kx_bus_wait_while(uint32_t addr, uint32_t mask, uint32_t value);
uint32_t kx_bus_wait_while_counted(uint32_t addr, uint32_t mask, uint32_t value, uint32_t max_polls);

// Special registers of the core.
uint32_t kx_core_get_primask(void);
void kx_core_set_primask(uint32_t value);
uint32_t kx_core_get_basepri(void);
void kx_core_set_basepri(uint32_t value);
uint32_t kx_core_get_ipsr(void);

// DSB/ISB: completes outstanding writes; an interrupt point.
void kx_core_barrier(void);
// SVC instruction: takes SVCall at once (or escalates to HardFault when it
// cannot preempt, as on the core).
void kx_core_svc(uint32_t imm);
// WFI: sleeps until an exception is pending; virtual time jumps ahead.
void kx_core_wait(void);
// One pass of a loop that stops the processor for good. The first pass
// reports where the processor stopped; each pass then waits like WFI, so
// what the masks allow still runs and time still passes.
void kx_core_stop(const char *where);
// Pure computation that makes no bus access (a delay loop).
void kx_core_cycles(uint32_t cycles);
// A from-interrupt kernel service is entered: the board reports a call made
// at a priority more urgent than the kernel's system-call ceiling.
void kx_core_check_syscall_priority(const char *service, uint32_t ceiling);
// Finish the exception whose handler switched to a fresh context: the
// bookkeeping of an exception return, done by the first code that runs on
// a new context (a task entered for the first time from SVCall or PendSV).
void kx_core_exception_return(void);

// Host address of the ROM routine whose ROM address the tables gave.
void *kx_rom_routine(uint32_t rom_addr);
// The kernel view (when the board records it): a public kernel function
// was entered with these arguments, or returned this result. `call` numbers
// the functions as the board's kernel view does (kview::KernelCall).
// Costs no virtual time. Whether anyone listens: kx_kernel_view_on().
enum kx_kernel_call_id {
  KX_CALL_TASK_CREATE,
  KX_CALL_QUEUE_CREATE,
  KX_CALL_MUTEX_CREATE,
  KX_CALL_COUNTING_SEMAPHORE_CREATE,
  KX_CALL_QUEUE_REGISTER,
  KX_CALL_TIMER_CREATE,
  KX_CALL_START_SCHEDULER,
  KX_CALL_QUEUE_SEND,
  KX_CALL_QUEUE_SEND_FROM_ISR,
  KX_CALL_QUEUE_GIVE_FROM_ISR,
  KX_CALL_QUEUE_RECEIVE,
  KX_CALL_QUEUE_RECEIVE_FROM_ISR,
  KX_CALL_SEMAPHORE_TAKE,
  KX_CALL_NOTIFY_GIVE,
  KX_CALL_NOTIFY_GIVE_FROM_ISR,
  KX_CALL_NOTIFY_TAKE,
  KX_CALL_DELAY,
  KX_CALL_DELAY_UNTIL,
  KX_CALL_TIMER_COMMAND,
  KX_CALL_TIMER_CALLBACK,
  KX_CALL_COUNT
};
uint32_t kx_kernel_view_on(void);
void kx_kernel_call_entered(uint32_t call, const uint64_t args[6]);
void kx_kernel_call_returned(uint32_t call, uint64_t result);

#ifdef __cplusplus
}
#endif
