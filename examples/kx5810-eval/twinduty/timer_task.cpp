// Timer 0 split into two 16-bit PWM subtimers: A on PL4 (period 2401
// cycles), B on PL5 (4801 cycles). The output is high from each reload until
// the count reaches the match value, so a larger match is a shorter pulse.
#include "timer_task.h"

#include <stdint.h>

#include <array>

#include "driverlib/gpio.h"
#include "driverlib/sysctl.h"
#include "driverlib/timer.h"
#include "kernel/kernel.h"
#include "regs/memmap.h"
#include "utils/uartstdio.h"

namespace {

struct DutyStep {
  uint32_t ui32MatchA;
  uint32_t ui32MatchB;
  const char *pcMessage;
};

}  // namespace

static void prvConfigureHWTimer(void) {
  GPIOPinConfigure(GPIO_PL4_T0A);
  GPIOPinConfigure(GPIO_PL5_T0B);
  GPIOPinTypeTimer(GPIO_PORTL_BASE, GPIO_PIN_4);
  GPIOPinTypeTimer(GPIO_PORTL_BASE, GPIO_PIN_5);
  SysCtlPeripheralEnable(SYSCTL_PERIPH_TIMER0);
  TimerConfigure(TIMER0_BASE, TIMER_CFG_SPLIT_PAIR | TIMER_CFG_A_PWM | TIMER_CFG_B_PWM);  // not inverted
  TimerLoadSet(TIMER0_BASE, TIMER_A, 2400);
  TimerLoadSet(TIMER0_BASE, TIMER_B, 4800);
  TimerMatchSet(TIMER0_BASE, TIMER_A, 1600);  // 33%
  TimerMatchSet(TIMER0_BASE, TIMER_B, 2400);  // 50%
}

static void prvDutyCycleMgmtTask(void *pvParameters) {
  (void)pvParameters;
  TimerEnable(TIMER0_BASE, TIMER_BOTH);  // both subtimers together
  vTaskDelay(200);
  // One cycle of four settings, 200 ms each; 33%/50% comes twice.
  static constexpr std::array<DutyStep, 4> psSteps = {{
      {800, 1200, "Timer 0A Duty Cycle: 66%%\nTimer 0B Duty Cycle: 75%%\n"},
      {1600, 2400, "Timer 0A Duty Cycle: 33%%\nTimer 0B Duty Cycle: 50%%\n"},
      {2000, 3600, "Timer 0A Duty Cycle: 16.7%%\nTimer 0B Duty Cycle: 25%%\n"},
      {1600, 2400, "Timer 0A Duty Cycle: 33%%\nTimer 0B Duty Cycle: 50%%\n"},
  }};
  for (;;) {
    for (const DutyStep &sStep : psSteps) {
      TimerMatchSet(TIMER0_BASE, TIMER_A, sStep.ui32MatchA);
      TimerMatchSet(TIMER0_BASE, TIMER_B, sStep.ui32MatchB);
      UARTprintf(sStep.pcMessage);
      vTaskDelay(200);
    }
  }
}

void vHWTimerTask(void) {
  prvConfigureHWTimer();
  xTaskCreate(prvDutyCycleMgmtTask, "PWM", 200, NULL, 1, NULL);
  UARTprintf("Timer in PWM mode example.\n");
  UARTprintf("Timer 0A output pin: PL4\n");
  UARTprintf("Timer 0A PWM Rate: 50kHz\n");
  UARTprintf("Timer 0A Duty Cycle: 33%%\n");
  UARTprintf("Timer 0B output pin: PL5\n");
  UARTprintf("Timer 0B PWM Rate: 25kHz\n");
  UARTprintf("Timer 0B Duty Cycle: 50%%\n");
}
