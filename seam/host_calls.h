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

#ifdef __cplusplus
}
#endif
