/*
 * Describes the KX5810 as data: rows for its ports, timer, UART and ADC are gathered into one
 * constant table, and the constructor hands that table to Part, which creates and wires a model
 * for each row. Part refers to the table and its rows for as long as it lives, so they have to be
 * static.
 */
#include "sim/mcu/kx5810.h"

namespace sim {

namespace {

constexpr GpioRow kGpioPortsGToQ[] = {
    {'G', GPIO_PORTG_BASE, GPIO_PORTG_AHB_BASE, INT_GPIOG}, {'H', GPIO_PORTH_BASE, GPIO_PORTH_AHB_BASE, INT_GPIOH},
    {'J', GPIO_PORTJ_BASE, GPIO_PORTJ_AHB_BASE, INT_GPIOJ}, {'K', GPIO_PORTK_BASE, GPIO_PORTK_BASE, INT_GPIOK},
    {'L', GPIO_PORTL_BASE, GPIO_PORTL_BASE, INT_GPIOL},     {'M', GPIO_PORTM_BASE, GPIO_PORTM_BASE, INT_GPIOM},
    {'N', GPIO_PORTN_BASE, GPIO_PORTN_BASE, INT_GPION},     {'P', GPIO_PORTP_BASE, GPIO_PORTP_BASE, INT_GPIOP0},
    {'Q', GPIO_PORTQ_BASE, GPIO_PORTQ_BASE, INT_GPIOQ0},
};
constexpr auto kGpio = concat(kGpioPortsAToF, kGpioPortsGToQ);
static_assert(kGpio.size() == Kx5810::kGpioPorts);

// PD7 is the part's protected pin; which pins a part locks is a choice here.
constexpr LockedPins kLocked[] = {{'D', 0x80}};

constexpr TimerRow kTimers[] = {
    {"timer 0",
     TIMER0_BASE,
     SYSCTL_PERIPH_TIMER0,
     {INT_TIMER0A, INT_TIMER0B},
     {{'L', 4, GPIO_PCTL_PL4_T0CCP0}, {'L', 5, GPIO_PCTL_PL5_T0CCP1}}},
};

constexpr UartRow kUarts[] = {
    {"UART0", UART0_BASE, SYSCTL_PERIPH_UART0, {'A', 1, GPIO_PCTL_PA1_U0TX}},
};

// AIN0-AIN3; the part's other inputs have no pin here.
constexpr PinFunction kAdc0Inputs[] = {{'E', 3}, {'E', 2}, {'E', 1}, {'E', 0}};
constexpr AdcRow kAdcs[] = {
    {"ADC0", ADC0_BASE, SYSCTL_PERIPH_ADC0, {INT_ADC0SS0, INT_ADC0SS1, INT_ADC0SS2, INT_ADC0SS3}, kAdc0Inputs},
};

constexpr PartTable kPart = {"KX5810", Kx5810::kIrqCount, seam::kRomKx5810, 1024 * 1024, 256 * 1024, true,
                             kGpio,    kLocked,           kTimers,          kUarts,      kAdcs};

}  // namespace

Kx5810::Kx5810() : Part(kPart) {}

int Kx5810::gpio_index_of(char letter) { return gpio_index_in(kPart.gpio, letter); }

}  // namespace sim
