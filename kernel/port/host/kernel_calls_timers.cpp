// The software timers' functions as the board's kernel view sees them (see
// kernel_calls.cpp), in a file of their own: only a kernel with timers
// defines them. A timer created while the view listens runs its callback
// through a trampoline that tells the callback's run.
#include <stdint.h>

#include "kernel/sw_timer.h"
#include "seam/host_calls.h"

extern "C" {
TimerHandle_t __real_xTimerCreate(const char *, TickType_t, BaseType_t, void *, TimerCallbackFunction_t);
BaseType_t __real_xTimerGenericCommand(TimerHandle_t, BaseType_t, TickType_t, BaseType_t *, TickType_t);
}

namespace {

uint64_t address(const void *p) { return reinterpret_cast<uintptr_t>(p); }

// The callbacks of the timers made with the trampoline.
struct Callback {
  TimerHandle_t timer;
  TimerCallbackFunction_t code;
};
constexpr unsigned kMaxTimers = 32;
Callback g_callbacks[kMaxTimers];
unsigned g_callback_count;

void trampoline(TimerHandle_t timer) {
  for (unsigned i = 0; i < g_callback_count; ++i) {
    if (g_callbacks[i].timer != timer) continue;
    const uint64_t args[6] = {address(timer)};
    kx_kernel_call_entered(KX_CALL_TIMER_CALLBACK, args);
    g_callbacks[i].code(timer);
    kx_kernel_call_returned(KX_CALL_TIMER_CALLBACK, 0);
    return;
  }
}

}  // namespace

extern "C" {

TimerHandle_t __wrap_xTimerCreate(const char *name, TickType_t period, BaseType_t reload, void *id,
                                  TimerCallbackFunction_t callback) {
  if (!kx_kernel_view_on() || callback == nullptr || g_callback_count == kMaxTimers)
    return __real_xTimerCreate(name, period, reload, id, callback);
  const uint64_t args[6] = {address(name), period, static_cast<uint32_t>(reload), address(id),
                            address(reinterpret_cast<const void *>(callback))};
  kx_kernel_call_entered(KX_CALL_TIMER_CREATE, args);
  TimerHandle_t t = __real_xTimerCreate(name, period, reload, id, trampoline);
  if (t != nullptr) g_callbacks[g_callback_count++] = {t, callback};
  kx_kernel_call_returned(KX_CALL_TIMER_CREATE, address(t));
  return t;
}

BaseType_t __wrap_xTimerGenericCommand(TimerHandle_t timer, BaseType_t command, TickType_t value, BaseType_t *woken,
                                       TickType_t wait) {
  if (!kx_kernel_view_on()) return __real_xTimerGenericCommand(timer, command, value, woken, wait);
  const uint64_t args[6] = {address(timer), static_cast<uint32_t>(command), value, address(woken), wait};
  kx_kernel_call_entered(KX_CALL_TIMER_COMMAND, args);
  const BaseType_t r = __real_xTimerGenericCommand(timer, command, value, woken, wait);
  kx_kernel_call_returned(KX_CALL_TIMER_COMMAND, static_cast<uint32_t>(r));
  return r;
}

}  // extern "C"
