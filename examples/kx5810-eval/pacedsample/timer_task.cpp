// Subtimer B of timer 0 times out every 7500 system clocks (16 kHz at
// 120 MHz); each time-out starts one conversion of ADC0 sequence 0.
#include "timer_task.h"

#include "driverlib/interrupt.h"
#include "driverlib/sysctl.h"
#include "driverlib/timer.h"

static void prvConfigureHWTimer(void) {
  SysCtlPeripheralEnable(0xF0000400);      // timer 0
  TimerConfigure(0x40030000, 0x04002200);  // split; B periodic, counting down
  TimerLoadSet(0x40030000, 0xFF00, 7499);
  TimerControlTrigger(0x40030000, 0xFF00, true);  // time-out of B starts the ADC
  IntMasterEnable();
  TimerEnable(0x40030000, 0xFF00);
}

void vHWTimerTask(void) { prvConfigureHWTimer(); }
