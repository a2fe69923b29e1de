// stackdepth: test firmware for the stack-use reports. Two tasks of one
// priority run the same loop, a wait of a tick at a time, but "deep" waits
// from inside a function whose frame holds a scratch buffer it writes
// whole: its deepest stack use is the buffer's size more than "shallow"'s,
// on the chip and on the host alike.
#include <stdint.h>

#include "bsp/kx5810-eval/setup.h"
#include "kernel/kernel.h"
#include "seam/cpu.h"

namespace {

constexpr unsigned kScratchBytes = 6144;
constexpr uint16_t kDeepStackWords = 1800;  // the buffer and a wait below it
constexpr uint16_t kShallowStackWords = 200;

volatile uint8_t ucLastByte;

[[gnu::noinline]] void prvWaitBelowScratch(uint32_t n) {
  volatile uint8_t scratch[kScratchBytes];
  for (unsigned i = 0; i < kScratchBytes; ++i) scratch[i] = static_cast<uint8_t>(n + i);
  vTaskDelay(1);
  ucLastByte = scratch[n % kScratchBytes];
}

void prvDeepTask(void *) {
  for (uint32_t n = 0;; ++n) prvWaitBelowScratch(n);
}

void prvShallowTask(void *) {
  for (;;) vTaskDelay(1);
}

}  // namespace

int main(void) {
  prvSetupHardware<setup::Variant::NoConsole>();
  xTaskCreate(prvDeepTask, "deep", kDeepStackWords, NULL, 1, NULL);
  xTaskCreate(prvShallowTask, "shallow", kShallowStackWords, NULL, 1, NULL);
  vTaskStartScheduler();
  for (;;) cpu::stop("main");
}
