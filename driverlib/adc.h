// ADC: sample sequencers, their triggers and steps, results and interrupts.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "regs/adc.h"

// Trigger codes (ui32Trigger of ADCSequenceConfigure): the trigger select
// register's codes.
constexpr uint32_t ADC_TRIGGER_PROCESSOR = ADC_EMUX_PROCESSOR;
constexpr uint32_t ADC_TRIGGER_TIMER = ADC_EMUX_TIMER;

// Step configuration word (ui32Config of ADCSequenceStepConfigure), the
// driver's coding: a field per sequencer register of the step.
constexpr uint32_t ADC_STEP_CTL_S = 4;   // step control nibble
constexpr uint32_t ADC_STEP_EMUX_S = 8;  // extended input multiplexer nibble
constexpr uint32_t ADC_STEP_DC_S = 16;   // comparator: 0 sends the result to the FIFO
constexpr uint32_t ADC_STEP_TSH_S = 20;  // sample-and-hold nibble
// Input channel, in bits 3:0.
constexpr uint32_t ADC_STEP_CH0 = 0, ADC_STEP_CH1 = 1, ADC_STEP_CH2 = 2, ADC_STEP_CH3 = 3;
constexpr uint32_t ADC_STEP_CH4 = 4, ADC_STEP_CH5 = 5, ADC_STEP_CH6 = 6, ADC_STEP_CH7 = 7;
// Step control flags.
constexpr uint32_t ADC_STEP_DIFFERENTIAL = ADC_SSCTL_D << ADC_STEP_CTL_S;
constexpr uint32_t ADC_STEP_END = ADC_SSCTL_END << ADC_STEP_CTL_S;  // last step of the sequence
constexpr uint32_t ADC_STEP_IE = ADC_SSCTL_IE << ADC_STEP_CTL_S;    // sets the sequencer's flag
constexpr uint32_t ADC_STEP_TEMPERATURE = ADC_SSCTL_TS << ADC_STEP_CTL_S;
// Comparator k instead of the FIFO: ADC_STEP_COMPARATOR | k << ADC_STEP_DC_S.
constexpr uint32_t ADC_STEP_COMPARATOR = 0x8u << ADC_STEP_DC_S;

#ifdef __cplusplus
extern "C" {
#endif

void ADCSequenceConfigure(uint32_t ui32Base, uint32_t ui32SequenceNum, uint32_t ui32Trigger, uint32_t ui32Priority);
void ADCSequenceStepConfigure(uint32_t ui32Base, uint32_t ui32SequenceNum, uint32_t ui32Step, uint32_t ui32Config);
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
#endif
