// The core's exception model as software sees it: the CONTROL register's
// bits, the EXC_RETURN values an exception entry leaves in LR, and the
// frame the entry stacks (a basic frame, or an extended one with the
// floating-point state when CONTROL.FPCA is set).
#pragma once

#include <stdint.h>

// CONTROL
constexpr uint32_t CONTROL_NPRIV = 1u << 0;  // thread mode unprivileged
constexpr uint32_t CONTROL_SPSEL = 1u << 1;  // thread mode on the process stack
constexpr uint32_t CONTROL_FPCA = 1u << 2;   // floating-point state active: the next entry stacks it

// EXC_RETURN: the fixed bits, and the three that say where to return.
constexpr uint32_t EXC_RETURN_BASE = 0xFFFFFFE1;
constexpr uint32_t EXC_RETURN_PSP = 1u << 2;     // the frame is on the process stack
constexpr uint32_t EXC_RETURN_THREAD = 1u << 3;  // return to thread mode
constexpr uint32_t EXC_RETURN_BASIC = 1u << 4;   // a basic frame (no floating-point state)
constexpr uint32_t EXC_RETURN_HANDLER_MSP = EXC_RETURN_BASE | EXC_RETURN_BASIC;                     // 0xFFFFFFF1
constexpr uint32_t EXC_RETURN_THREAD_MSP = EXC_RETURN_BASE | EXC_RETURN_BASIC | EXC_RETURN_THREAD;  // 0xFFFFFFF9
constexpr uint32_t EXC_RETURN_THREAD_PSP = EXC_RETURN_THREAD_MSP | EXC_RETURN_PSP;                  // 0xFFFFFFFD

// The frame, in words from its lowest address.
constexpr uint32_t FRAME_R0 = 0;
constexpr uint32_t FRAME_R1 = 1;
constexpr uint32_t FRAME_R2 = 2;
constexpr uint32_t FRAME_R3 = 3;
constexpr uint32_t FRAME_R12 = 4;
constexpr uint32_t FRAME_LR = 5;
constexpr uint32_t FRAME_PC = 6;
constexpr uint32_t FRAME_XPSR = 7;
constexpr uint32_t FRAME_BASIC_WORDS = 8;
// The extended frame goes on: s0-s15, FPSCR and a reserved word.
constexpr uint32_t FRAME_S0 = 8;
constexpr uint32_t FRAME_FPSCR = 24;
constexpr uint32_t FRAME_FP_WORDS = 17;  // s0-s15 and FPSCR
constexpr uint32_t FRAME_EXTENDED_WORDS = 26;
constexpr uint32_t FRAME_BASIC_BYTES = 4 * FRAME_BASIC_WORDS;
constexpr uint32_t FRAME_EXTENDED_BYTES = 4 * FRAME_EXTENDED_WORDS;

// The stacked xPSR's bit 9: the entry skipped a word to align the frame
// to 8 bytes, and the return adds it back.
constexpr uint32_t FRAME_XPSR_ALIGNED = 1u << 9;
// xPSR: the exception number, and the Thumb bit of a first frame.
constexpr uint32_t XPSR_EXCEPTION_M = 0x1FF;
constexpr uint32_t XPSR_THUMB = 1u << 24;
