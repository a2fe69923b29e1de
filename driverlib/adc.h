// ADC: sample sequencers, their triggers and steps, results and interrupts.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void ADCSequenceConfigure(uint32_t ui32Base, uint32_t ui32SequenceNum, uint32_t ui32Trigger,
                          uint32_t ui32Priority);
void ADCSequenceStepConfigure(uint32_t ui32Base, uint32_t ui32SequenceNum, uint32_t ui32Step,
                              uint32_t ui32Config);
void ADCSequenceEnable(uint32_t ui32Base, uint32_t ui32SequenceNum);
void ADCSequenceDisable(uint32_t ui32Base, uint32_t ui32SequenceNum);
void ADCProcessorTrigger(uint32_t ui32Base, uint32_t ui32SequenceNum);
// Stores up to 8 results: the buffer must hold every result the FIFO may have.
int32_t ADCSequenceDataGet(uint32_t ui32Base, uint32_t ui32SequenceNum, uint32_t *pui32Buffer);
uint32_t ADCIntStatus(uint32_t ui32Base, uint32_t ui32SequenceNum, bool bMasked);
void ADCIntClear(uint32_t ui32Base, uint32_t ui32SequenceNum);
void ADCIntEnable(uint32_t ui32Base, uint32_t ui32SequenceNum);
void ADCIntDisable(uint32_t ui32Base, uint32_t ui32SequenceNum);

#ifdef __cplusplus
}

namespace adc {

constexpr uint32_t ADC0_BASE = 0x40038000;
constexpr uint32_t ADC0_PERIPH = 0xF0003800;  // peripheral identifier

// Trigger codes of ADCSequenceConfigure.
constexpr uint32_t TRIGGER_PROCESSOR = 0x0;
constexpr uint32_t TRIGGER_TIMER = 0x5;

// Step configuration word: channel in bits 3:0, then these flags.
constexpr uint32_t STEP_DIFFERENTIAL = 0x10;
constexpr uint32_t STEP_END = 0x20;
constexpr uint32_t STEP_INTERRUPT = 0x40;
constexpr uint32_t STEP_TEMPERATURE = 0x80;
constexpr uint32_t STEP_COMPARATOR = 0x80000;  // comparator k: STEP_COMPARATOR | k << 16

}  // namespace adc
#endif
