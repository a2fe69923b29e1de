// Host firmware's calls into the board that is running.
#include "seam/host_calls.h"

#include "sim/machine/host_core.h"

using sim::HostCore;
using sim::Machine;

// Calls cross the seam as plain numbers and are cast straight to KernelCall below, so both lists
// must keep one order. The check compares the count and two values; keep the others in step by
// hand.
static_assert(KX_CALL_COUNT == static_cast<unsigned>(sim::kview::KernelCall::kCount) &&
                  KX_CALL_QUEUE_SEND == static_cast<unsigned>(sim::kview::KernelCall::kQueueSend) &&
                  KX_CALL_TIMER_CALLBACK == static_cast<unsigned>(sim::kview::KernelCall::kTimerCallback),
              "the seam numbers the kernel's calls as the kernel view does");

namespace {
// The kernel view's probe, when a board runs and the view is on (code
// that may also run without a board asks).
sim::kview::KernelProbe *kernel_probe() {
  // Tested for null, unlike the bus and core calls below, which go through active() and count on a
  // running board.
  HostCore *core = HostCore::current();
  return core ? core->machine().kernel_probe() : nullptr;
}

// Cycles the core spends on instructions that are not bus accesses.
constexpr std::uint32_t kMsrCycles = 1;
constexpr std::uint32_t kBarrierCycles = 4;
}  // namespace

extern "C" {

uint32_t kx_bus_read(uint32_t addr, uint32_t size) { return HostCore::active().cpu_read(addr, size); }
void kx_bus_write(uint32_t addr, uint32_t value, uint32_t size) { HostCore::active().cpu_write(addr, value, size); }
void kx_bus_wait_while(uint32_t addr, uint32_t mask, uint32_t value) {
  HostCore::active().wait_while(addr, mask, value);
}
uint32_t kx_bus_wait_while_counted(uint32_t addr, uint32_t mask, uint32_t value, uint32_t max_polls) {
  return HostCore::active().wait_while(addr, mask, value, max_polls);
}

uint32_t kx_core_get_primask(void) { return HostCore::active().machine().exceptions().primask(); }
void kx_core_set_primask(uint32_t value) {
  HostCore &core = HostCore::active();
  core.machine().exceptions().set_primask(value);
  // Charged after the mask is set, so the cycle passes under the new mask. Reading a mask register
  // charges nothing here.
  core.cpu_cycles(kMsrCycles);
}
uint32_t kx_core_get_basepri(void) { return HostCore::active().machine().exceptions().basepri(); }
void kx_core_set_basepri(uint32_t value) {
  HostCore &core = HostCore::active();
  core.machine().exceptions().set_basepri(value);
  core.cpu_cycles(kMsrCycles);
}
uint32_t kx_core_get_ipsr(void) { return HostCore::active().machine().exceptions().ipsr(); }

void kx_core_barrier(void) { HostCore::active().cpu_cycles(kBarrierCycles); }
// The call's number is dropped, so every SVC reaches the core alike.
void kx_core_svc(uint32_t) { HostCore::active().svc(); }
void kx_core_wait(void) { HostCore::active().wait_for_interrupt(); }
void kx_core_stop(const char *where) { HostCore::active().stop_here(where); }
void kx_core_cycles(uint32_t cycles) { HostCore::active().cpu_cycles(cycles); }
void kx_core_check_syscall_priority(const char *service, uint32_t ceiling) {
  HostCore::active().machine().exceptions().check_syscall_priority(service, ceiling);
}
void kx_core_exception_return(void) {
  HostCore &core = HostCore::active();
  core.exception_return();
  // Comes once the return is complete, so it acts on the state the return leaves and not on the
  // handler's.
  core.interrupt_point();
}

uint32_t kx_kernel_view_on(void) { return kernel_probe() != nullptr; }
// args must hold six values. The span's length is fixed at kMaxCallArgs, and building it from a
// count of 6 is valid only while the two are equal. With no probe, args is not read.
void kx_kernel_call_entered(uint32_t call, const uint64_t args[6]) {
  if (sim::kview::KernelProbe *probe = kernel_probe())
    probe->call_entered(HostCore::current()->machine().now(), static_cast<sim::kview::KernelCall>(call),
                        std::span<const std::uint64_t, sim::kview::kMaxCallArgs>(args, 6));
}
void kx_kernel_call_returned(uint32_t call, uint64_t result) {
  // A probe that is not null means current() is not null either, so the next line uses it
  // untested.
  if (sim::kview::KernelProbe *probe = kernel_probe())
    probe->call_returned(HostCore::current()->machine().now(), static_cast<sim::kview::KernelCall>(call), result);
}

void *kx_rom_routine(uint32_t rom_addr) {
  Machine &m = HostCore::active().machine();
  // The hook may be unset. The caller then gets null and must test the result before calling it.
  return m.rom_lookup ? m.rom_lookup(rom_addr) : nullptr;
}
}
