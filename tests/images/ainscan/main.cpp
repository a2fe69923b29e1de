// The main board converts its four analog inputs once and prints them.
#include <stdint.h>

#include "driverlib/adc.h"
#include "driverlib/cpu.h"
#include "driverlib/gpio.h"
#include "driverlib/sysctl.h"
#include "bsp/kx5810-eval/setup.h"
#include "frame/vectors.h"

extern "C" KX_VECTOR_TABLE vectors::Table<vectors::Part::KX5810> g_pfnVectors = vectors::build<vectors::Part::KX5810>();

int main(void) {
  prvSetupHardware<setup::Variant::Full>();
  SysCtlPeripheralEnable(0xF0003800);
  while (!SysCtlPeripheralReady(0xF0003800)) {
  }
  GPIOPinTypeADC(0x40024000, 0x0F);  // PE0-PE3: AIN3-AIN0
  ADCSequenceConfigure(0x40038000, 0, 0, 0);
  ADCSequenceStepConfigure(0x40038000, 0, 0, 0x00);
  ADCSequenceStepConfigure(0x40038000, 0, 1, 0x01);
  ADCSequenceStepConfigure(0x40038000, 0, 2, 0x02);
  ADCSequenceStepConfigure(0x40038000, 0, 3, 0x63);
  ADCSequenceEnable(0x40038000, 0);
  ADCIntClear(0x40038000, 0);
  ADCProcessorTrigger(0x40038000, 0);
  while (!ADCIntStatus(0x40038000, 0, false)) {
  }
  ADCIntClear(0x40038000, 0);
  uint32_t values[8];
  const int32_t n = ADCSequenceDataGet(0x40038000, 0, values);
  for (int32_t i = 0; i < n; ++i) UARTprintf("AIN%d %d\n", i, values[i]);
  for (;;) cpu::stop("ainscan: done");
}
