// The main board converts its four analog inputs once and prints them.
#include <stdint.h>

#include "bsp/kx5810-eval/setup.h"
#include "driverlib/adc.h"
#include "driverlib/gpio.h"
#include "driverlib/sysctl.h"
#include "frame/vectors.h"
#include "regs/memmap.h"
#include "seam/cpu.h"

// The table must keep C linkage, so its symbol name stays unmangled.
extern "C" KX_VECTOR_TABLE vectors::Table<vectors::Part::KX5810> g_pfnVectors = vectors::build<vectors::Part::KX5810>();

int main(void) {
  prvSetupHardware<setup::Variant::Full>();
  SysCtlPeripheralEnable(SYSCTL_PERIPH_ADC0);
  while (!SysCtlPeripheralReady(SYSCTL_PERIPH_ADC0)) {
  }
  GPIOPinTypeADC(GPIO_PORTE_BASE, GPIO_PIN_0 | GPIO_PIN_1 | GPIO_PIN_2 | GPIO_PIN_3);  // PE0-PE3: AIN3-AIN0
  ADCSequenceConfigure(ADC0_BASE, 0, ADC_TRIGGER_PROCESSOR, 0);
  ADCSequenceStepConfigure(ADC0_BASE, 0, 0, ADC_STEP_CH0);
  ADCSequenceStepConfigure(ADC0_BASE, 0, 1, ADC_STEP_CH1);
  ADCSequenceStepConfigure(ADC0_BASE, 0, 2, ADC_STEP_CH2);
  // The last step sets the completion flag and ends the sequence; without the flag the polling
  // loop below would not finish. Steps run in order, so result i belongs to channel i.
  ADCSequenceStepConfigure(ADC0_BASE, 0, 3, ADC_STEP_CH3 | ADC_STEP_IE | ADC_STEP_END);
  ADCSequenceEnable(ADC0_BASE, 0);
  // A flag left set from before would end the wait before this conversion is done.
  ADCIntClear(ADC0_BASE, 0);
  ADCProcessorTrigger(ADC0_BASE, 0);
  while (!ADCIntStatus(ADC0_BASE, 0, false)) {
  }
  ADCIntClear(ADC0_BASE, 0);
  // Sequence 0 buffers up to eight results; the four steps here should give n = 4.
  uint32_t values[8];
  const int32_t n = ADCSequenceDataGet(ADC0_BASE, 0, values);
  for (int32_t i = 0; i < n; ++i) UARTprintf("AIN%d %d\n", i, values[i]);
  for (;;) cpu::stop("ainscan: done");
}
