#include "sim/mcu/kx5810.h"

#include <iterator>

namespace sim {

namespace {

// PD7 is the part's protected pin; which pins a part locks is a choice here.
constexpr GpioRow kGpio[] = {
    {'A', GPIO_PORTA_BASE, GPIO_PORTA_AHB_BASE, INT_GPIOA, 0},
    {'B', GPIO_PORTB_BASE, GPIO_PORTB_AHB_BASE, INT_GPIOB, 0},
    {'C', GPIO_PORTC_BASE, GPIO_PORTC_AHB_BASE, INT_GPIOC, 0},
    {'D', GPIO_PORTD_BASE, GPIO_PORTD_AHB_BASE, INT_GPIOD, 0x80},
    {'E', GPIO_PORTE_BASE, GPIO_PORTE_AHB_BASE, INT_GPIOE, 0},
    {'F', GPIO_PORTF_BASE, GPIO_PORTF_AHB_BASE, INT_GPIOF, 0},
    {'G', GPIO_PORTG_BASE, GPIO_PORTG_AHB_BASE, INT_GPIOG, 0},
    {'H', GPIO_PORTH_BASE, GPIO_PORTH_AHB_BASE, INT_GPIOH, 0},
    {'J', GPIO_PORTJ_BASE, GPIO_PORTJ_AHB_BASE, INT_GPIOJ, 0},
    {'K', GPIO_PORTK_BASE, GPIO_PORTK_BASE, INT_GPIOK, 0},
    {'L', GPIO_PORTL_BASE, GPIO_PORTL_BASE, INT_GPIOL, 0},
    {'M', GPIO_PORTM_BASE, GPIO_PORTM_BASE, INT_GPIOM, 0},
    {'N', GPIO_PORTN_BASE, GPIO_PORTN_BASE, INT_GPION, 0},
    {'P', GPIO_PORTP_BASE, GPIO_PORTP_BASE, INT_GPIOP0, 0},
    {'Q', GPIO_PORTQ_BASE, GPIO_PORTQ_BASE, INT_GPIOQ0, 0},
};
static_assert(std::size(kGpio) == Kx5810::kGpioPorts);

constexpr TimerRow kTimers[] = {
    {"timer 0", TIMER0_BASE, SYSCTL_PERIPH_TIMER0, {INT_TIMER0A, INT_TIMER0B},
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

constexpr PartTable kPart = {"KX5810", Kx5810::kIrqCount, seam::kRomKx5810, true, kGpio, kTimers, kUarts, kAdcs};

}  // namespace

Kx5810::Kx5810() : Part(kPart) {}

int Kx5810::gpio_index_of(char letter) { return gpio_index_in(kPart.gpio, letter); }

}  // namespace sim
