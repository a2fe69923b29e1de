// Subtimer B of timer 0 times out every 7500 system clocks (16 kHz at
// 120 MHz); each time-out starts one conversion of ADC0 sequence 0.
#include "timer_task.h"

#include "driverlib/interrupt.h"
#include "driverlib/sysctl.h"
#include "driverlib/timer.h"
#include "regs/memmap.h"

static void prvConfigureHWTimer(void) {
  SysCtlPeripheralEnable(SYSCTL_PERIPH_TIMER0);
  TimerConfigure(TIMER0_BASE, TIMER_CFG_SPLIT_PAIR | TIMER_CFG_B_PERIODIC);  // B counting down
  TimerLoadSet(TIMER0_BASE, TIMER_B, 7499);
  TimerControlTrigger(TIMER0_BASE, TIMER_B, true);  // time-out of B starts the ADC
  IntMasterEnable();
  TimerEnable(TIMER0_BASE, TIMER_B);
}

void vHWTimerTask(void) { prvConfigureHWTimer(); }
