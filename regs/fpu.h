// Floating-point context control of the core: offsets from FPU_BASE.
// Access to the unit itself is granted in the SCB (SCB_O_CPACR).
#pragma once

#include <stdint.h>

constexpr uint32_t FPU_BASE = 0xE000EF30;

constexpr uint32_t FPU_O_FPCCR = 0x004;   // context control
constexpr uint32_t FPU_O_FPCAR = 0x008;   // address of the lazily stacked context
constexpr uint32_t FPU_O_FPDSCR = 0x00C;  // default status and control

// FPCCR
constexpr uint32_t FPU_FPCCR_ASPEN = 0x80000000;   // automatic state preservation
constexpr uint32_t FPU_FPCCR_LSPEN = 0x40000000;   // lazy state preservation
constexpr uint32_t FPU_FPCCR_LSPACT = 0x00000001;  // a lazy save is pending
constexpr uint32_t FPU_FPCCR_RESET = FPU_FPCCR_ASPEN | FPU_FPCCR_LSPEN;

// FPCAR: a double-word aligned address.
constexpr uint32_t FPU_FPCAR_ADDRESS_M = 0xFFFFFFF8;

// FPDSCR: the defaults a new floating-point context starts from.
constexpr uint32_t FPU_FPDSCR_AHP = 0x04000000;
constexpr uint32_t FPU_FPDSCR_DN = 0x02000000;
constexpr uint32_t FPU_FPDSCR_FZ = 0x01000000;
constexpr uint32_t FPU_FPDSCR_RMODE_M = 0x00C00000;
