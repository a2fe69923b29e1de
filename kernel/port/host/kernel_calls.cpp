// The host kernel's public functions as the board's kernel view sees them:
// each image links them wrapped (--wrap), so that every call from outside
// the function's own file goes through here and is told to the board
// (entry with the arguments, return with the result). Nothing here costs
// virtual time, and without a listener each wrapper only calls through.
#include <stdint.h>

#include <type_traits>

#include "kernel/queue.h"
#include "kernel/task.h"
#include "seam/host_calls.h"

extern "C" {

// Relays kernel calls to their real implementations and, while a listener is on, reports each
// one's arguments and result. The linker's --wrap option sends a reference to X to __wrap_X and
// binds __real_X to the original, so the names and signatures here must match the kernel's
// exactly, with C linkage. Each wrapper passes its call id, the real function and its own
// arguments to told(), which widens the values through arg() and brackets the call with the two
// reports. No state is kept here between calls.
BaseType_t __real_xTaskCreate(TaskFunction_t, const char *, uint16_t, void *, UBaseType_t, TaskHandle_t *);
QueueHandle_t __real_xQueueGenericCreate(UBaseType_t, UBaseType_t, uint8_t);
QueueHandle_t __real_xQueueCreateMutex(uint8_t);
QueueHandle_t __real_xQueueCreateCountingSemaphore(UBaseType_t, UBaseType_t);
void __real_vQueueAddToRegistry(QueueHandle_t, const char *);
void __real_vTaskStartScheduler(void);
BaseType_t __real_xQueueGenericSend(QueueHandle_t, const void *, TickType_t, BaseType_t);
BaseType_t __real_xQueueGenericSendFromISR(QueueHandle_t, const void *, BaseType_t *, BaseType_t);
BaseType_t __real_xQueueGiveFromISR(QueueHandle_t, BaseType_t *);
BaseType_t __real_xQueueReceive(QueueHandle_t, void *, TickType_t);
BaseType_t __real_xQueueReceiveFromISR(QueueHandle_t, void *, BaseType_t *);
BaseType_t __real_xQueueSemaphoreTake(QueueHandle_t, TickType_t);
BaseType_t __real_xTaskGenericNotifyGive(TaskHandle_t, UBaseType_t);
void __real_vTaskGenericNotifyGiveFromISR(TaskHandle_t, UBaseType_t, BaseType_t *);
uint32_t __real_ulTaskGenericNotifyTake(UBaseType_t, BaseType_t, TickType_t);
void __real_vTaskDelay(TickType_t);
BaseType_t __real_xTaskDelayUntil(TickType_t *, TickType_t);

}  // extern "C"

namespace {

// Widens one argument or result to the 64-bit slot of a report. Signed values go through the
// unsigned type of the same width first, so they are zero-extended: a BaseType_t of -1 is told as
// 0xFFFFFFFF, not as 64 one bits.
template <typename T>
uint64_t arg(T v) {
  // The branch must be chosen at compile time, since make_unsigned_t is ill-formed for a pointer
  // type. Function pointers such as a task's code count as pointers here too.
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<uintptr_t>(v);
  else
    return static_cast<std::make_unsigned_t<T>>(v);
}

// Tells the entry, calls through, tells the return.
template <typename F, typename... A>
auto told(kx_kernel_call_id call, F real, A... a) {
  // Asked once, before the call, so an entry that was told gets its return told even if the view
  // changes while the call is blocked.
  if (!kx_kernel_view_on()) return real(a...);
  // Slots beyond the arguments given are zero. Six is what xTaskCreate needs; a wrapper with more
  // arguments would not compile.
  const uint64_t args[6] = {arg(a)...};
  kx_kernel_call_entered(call, args);
  if constexpr (std::is_void_v<std::invoke_result_t<F, A...>>) {
    real(a...);
    kx_kernel_call_returned(call, 0);
  } else {
    // A call that blocks switches to another task's host context in here, so reports of other
    // calls can come between this entry and its return.
    const auto r = real(a...);
    kx_kernel_call_returned(call, arg(r));
    return r;
  }
}

}  // namespace

extern "C" {

// The result told is only the status; the new handle is delivered through created, of which the
// report carries the address.
BaseType_t __wrap_xTaskCreate(TaskFunction_t code, const char *name, uint16_t depth, void *param, UBaseType_t priority,
                              TaskHandle_t *created) {
  return told(KX_CALL_TASK_CREATE, __real_xTaskCreate, code, name, depth, param, priority, created);
}
QueueHandle_t __wrap_xQueueGenericCreate(UBaseType_t length, UBaseType_t size, uint8_t type) {
  return told(KX_CALL_QUEUE_CREATE, __real_xQueueGenericCreate, length, size, type);
}
QueueHandle_t __wrap_xQueueCreateMutex(uint8_t type) {
  return told(KX_CALL_MUTEX_CREATE, __real_xQueueCreateMutex, type);
}
QueueHandle_t __wrap_xQueueCreateCountingSemaphore(UBaseType_t max, UBaseType_t initial) {
  return told(KX_CALL_COUNTING_SEMAPHORE_CREATE, __real_xQueueCreateCountingSemaphore, max, initial);
}
void __wrap_vQueueAddToRegistry(QueueHandle_t q, const char *name) {
  told(KX_CALL_QUEUE_REGISTER, __real_vQueueAddToRegistry, q, name);
}
// The return is told only when the idle or timer service task could not be created; otherwise the
// call does not come back.
void __wrap_vTaskStartScheduler(void) { told(KX_CALL_START_SCHEDULER, __real_vTaskStartScheduler); }
BaseType_t __wrap_xQueueGenericSend(QueueHandle_t q, const void *item, TickType_t wait, BaseType_t pos) {
  return told(KX_CALL_QUEUE_SEND, __real_xQueueGenericSend, q, item, wait, pos);
}
BaseType_t __wrap_xQueueGenericSendFromISR(QueueHandle_t q, const void *item, BaseType_t *woken, BaseType_t pos) {
  return told(KX_CALL_QUEUE_SEND_FROM_ISR, __real_xQueueGenericSendFromISR, q, item, woken, pos);
}
BaseType_t __wrap_xQueueGiveFromISR(QueueHandle_t q, BaseType_t *woken) {
  return told(KX_CALL_QUEUE_GIVE_FROM_ISR, __real_xQueueGiveFromISR, q, woken);
}
BaseType_t __wrap_xQueueReceive(QueueHandle_t q, void *buffer, TickType_t wait) {
  return told(KX_CALL_QUEUE_RECEIVE, __real_xQueueReceive, q, buffer, wait);
}
BaseType_t __wrap_xQueueReceiveFromISR(QueueHandle_t q, void *buffer, BaseType_t *woken) {
  return told(KX_CALL_QUEUE_RECEIVE_FROM_ISR, __real_xQueueReceiveFromISR, q, buffer, woken);
}
BaseType_t __wrap_xQueueSemaphoreTake(QueueHandle_t q, TickType_t wait) {
  return told(KX_CALL_SEMAPHORE_TAKE, __real_xQueueSemaphoreTake, q, wait);
}
BaseType_t __wrap_xTaskGenericNotifyGive(TaskHandle_t t, UBaseType_t index) {
  return told(KX_CALL_NOTIFY_GIVE, __real_xTaskGenericNotifyGive, t, index);
}
void __wrap_vTaskGenericNotifyGiveFromISR(TaskHandle_t t, UBaseType_t index, BaseType_t *woken) {
  told(KX_CALL_NOTIFY_GIVE_FROM_ISR, __real_vTaskGenericNotifyGiveFromISR, t, index, woken);
}
// The ulTaskNotifyTake macro expands to this function, so it is told too, with index 0 in the
// first slot.
uint32_t __wrap_ulTaskGenericNotifyTake(UBaseType_t index, BaseType_t clear, TickType_t wait) {
  return told(KX_CALL_NOTIFY_TAKE, __real_ulTaskGenericNotifyTake, index, clear, wait);
}
void __wrap_vTaskDelay(TickType_t ticks) { told(KX_CALL_DELAY, __real_vTaskDelay, ticks); }
// The report holds the address of the wake time, not its value, and the real call advances what it
// points to before the return is told.
BaseType_t __wrap_xTaskDelayUntil(TickType_t *previous, TickType_t period) {
  return told(KX_CALL_DELAY_UNTIL, __real_xTaskDelayUntil, previous, period);
}

}  // extern "C"
