// ADC registers: offsets from a converter's base (regs/memmap.h), in register-map order.
#pragma once

#include <stdint.h>

constexpr uint32_t ADC_O_ACTSS = 0x000;  // sequencer enable
constexpr uint32_t ADC_O_RIS = 0x004;    // raw interrupt status
constexpr uint32_t ADC_O_IM = 0x008;     // interrupt mask
constexpr uint32_t ADC_O_ISC = 0x00C;    // masked status; write 1 to clear
constexpr uint32_t ADC_O_OSTAT = 0x010;  // FIFO overflow; write 1 to clear
constexpr uint32_t ADC_O_EMUX = 0x014;   // trigger select, 4 bits per sequencer
constexpr uint32_t ADC_O_USTAT = 0x018;  // FIFO underflow; write 1 to clear
constexpr uint32_t ADC_O_TSSEL = 0x01C;  // trigger source select (PWM triggers)
constexpr uint32_t ADC_O_SSPRI = 0x020;  // sequencer priority, 4 bits per sequencer
constexpr uint32_t ADC_O_SPC = 0x024;    // sample phase control
constexpr uint32_t ADC_O_PSSI = 0x028;   // processor trigger
constexpr uint32_t ADC_O_SAC = 0x030;    // sample averaging
constexpr uint32_t ADC_O_DCISC = 0x034;  // comparator interrupt status; write 1 to clear
constexpr uint32_t ADC_O_CTL = 0x038;    // control (reference select)

// Sequencer n's block starts at ADC_O_SEQ + n * ADC_O_SEQ_STEP.
constexpr uint32_t ADC_O_SEQ = 0x040;
constexpr uint32_t ADC_O_SEQ_STEP = 0x020;
constexpr uint32_t ADC_O_X_SSMUX = 0x00;    // input multiplexer, 4 bits per step
constexpr uint32_t ADC_O_X_SSCTL = 0x04;    // step control, 4 bits per step
constexpr uint32_t ADC_O_X_SSFIFO = 0x08;   // oldest result
constexpr uint32_t ADC_O_X_SSFSTAT = 0x0C;  // FIFO status
constexpr uint32_t ADC_O_X_SSOP = 0x10;     // step operation: comparator instead of FIFO
constexpr uint32_t ADC_O_X_SSDC = 0x14;     // comparator select, 4 bits per step
constexpr uint32_t ADC_O_X_SSEMUX = 0x18;   // extended input multiplexer
constexpr uint32_t ADC_O_X_SSTSH = 0x1C;    // sample-and-hold time

constexpr uint32_t ADC_O_DCRIC = 0xD00;   // comparator reset initial conditions
constexpr uint32_t ADC_O_DCCTL0 = 0xE00;  // comparator k control at + 4k
constexpr uint32_t ADC_O_DCCMP0 = 0xE40;  // comparator k thresholds at + 4k

// One bit a sequencer: ACTSS, RIS, IM, ISC, OSTAT, USTAT, PSSI, SPC.
constexpr uint32_t ADC_SEQ_M = 0x0000000F;

// ACTSS
constexpr uint32_t ADC_ACTSS_BUSY = 0x00010000;  // a conversion is in progress

// RIS / IM / ISC
constexpr uint32_t ADC_RIS_INRDC = 0x00010000;    // comparator interrupt pending
constexpr uint32_t ADC_ISC_DCINSS0 = 0x00010000;  // comparator on sequencer n's line: << n
constexpr uint32_t ADC_IM_DCONSS_M = 0x000F0000;  // the comparator lines of the sequencers

// EMUX: a 4-bit trigger code a sequencer.
constexpr uint32_t ADC_EMUX_M = 0x0000FFFF;
constexpr uint32_t ADC_EMUX_EM_M = 0xF;
constexpr uint32_t ADC_EMUX_EM_BITS = 4;

// TSSEL: PWM generator selects.
constexpr uint32_t ADC_TSSEL_M = 0x30303030;

// SSPRI: a 2-bit priority a sequencer, 4 bits apart; sequencer n has
// priority n at reset.
constexpr uint32_t ADC_SSPRI_M = 0x00003333;
constexpr uint32_t ADC_SSPRI_SS_M = 0x3;
constexpr uint32_t ADC_SSPRI_SS_BITS = 4;
constexpr uint32_t ADC_SSPRI_RESET = 0x00003210;

// PSSI: the processor trigger of each sequencer, and flags (31:16).
constexpr uint32_t ADC_PSSI_M = 0xFFFF000F;
constexpr uint32_t ADC_PSSI_FLAGS_M = 0xFFFF0000;

// SAC: averaging factor.
constexpr uint32_t ADC_SAC_AVG_M = 0x00000007;

// DCISC: one bit a comparator.
constexpr uint32_t ADC_DCISC_M = 0x000000FF;

// CTL: voltage reference select.
constexpr uint32_t ADC_CTL_VREF = 0x00000001;

// DCRIC: resets of the comparators' interrupt and trigger conditions.
constexpr uint32_t ADC_DCRIC_M = 0x00FF00FF;

// Sequencer registers with a 4-bit field a step (SSMUX, SSCTL, SSDC, SSTSH),
// and with one bit a step, 4 bits apart (SSOP, SSEMUX).
constexpr uint32_t ADC_SS_STEP_BITS = 4;
constexpr uint32_t ADC_SS_STEP_M = 0xF;
constexpr uint32_t ADC_SSOP_S0DCOP = 0x1;
constexpr uint32_t ADC_SSEMUX_EMUX0 = 0x1;
constexpr uint32_t ADC_SSDC_S0DCSEL_M = 0x7;  // comparator of the step

// SSCTL, per step nibble
constexpr uint32_t ADC_SSCTL_D = 0x1;    // differential
constexpr uint32_t ADC_SSCTL_END = 0x2;  // end of sequence
constexpr uint32_t ADC_SSCTL_IE = 0x4;   // interrupt at this step
constexpr uint32_t ADC_SSCTL_TS = 0x8;   // temperature sensor

// SSFSTAT
constexpr uint32_t ADC_SSFSTAT_TPTR_M = 0x0000000F;  // next read
constexpr uint32_t ADC_SSFSTAT_HPTR_S = 4;           // next write
constexpr uint32_t ADC_SSFSTAT_EMPTY = 0x00000100;
constexpr uint32_t ADC_SSFSTAT_FULL = 0x00001000;

// Trigger codes of EMUX
constexpr uint32_t ADC_EMUX_PROCESSOR = 0x0;
constexpr uint32_t ADC_EMUX_TIMER = 0x5;
constexpr uint32_t ADC_EMUX_PWM_FIRST = 0x6;
constexpr uint32_t ADC_EMUX_PWM_LAST = 0x9;

// DCCTL
constexpr uint32_t ADC_DCCTL_CIM_M = 0x03;  // interrupt mode (0: always)
constexpr uint32_t ADC_DCCTL_CIC_M = 0x0C;  // interrupt band: 0 low, 1 mid, 3 high
constexpr uint32_t ADC_DCCTL_CIC_S = 2;
constexpr uint32_t ADC_DCCTL_CIE = 0x10;  // interrupt enable

// DCCMP
constexpr uint32_t ADC_DCCMP_COMP0_M = 0x00000FFF;
constexpr uint32_t ADC_DCCMP_COMP1_M = 0x0FFF0000;
constexpr uint32_t ADC_DCCMP_COMP1_S = 16;
