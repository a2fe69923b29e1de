#include "sim/mcu/kx4420.h"

#include <iterator>

namespace sim {

namespace {

// PF0 is the protected pin the board unlocks; the part's debug pins are
// left unprotected here: a choice. The ports have no 12 mA, wake and
// drive-extension registers: an access to one is reported as an unmodelled
// register and reads 0.
constexpr GpioRow kGpio[] = {
    {'A', GPIO_PORTA_BASE, GPIO_PORTA_AHB_BASE, INT_GPIOA, 0},
    {'B', GPIO_PORTB_BASE, GPIO_PORTB_AHB_BASE, INT_GPIOB, 0},
    {'C', GPIO_PORTC_BASE, GPIO_PORTC_AHB_BASE, INT_GPIOC, 0},
    {'D', GPIO_PORTD_BASE, GPIO_PORTD_AHB_BASE, INT_GPIOD, 0},
    {'E', GPIO_PORTE_BASE, GPIO_PORTE_AHB_BASE, INT_GPIOE, 0},
    {'F', GPIO_PORTF_BASE, GPIO_PORTF_AHB_BASE, INT_GPIOF, 0x01},
};
static_assert(std::size(kGpio) == Kx4420::kGpioPorts);

constexpr PartTable kPart = {"KX4420", Kx4420::kIrqCount, seam::kRomKx4420, false, kGpio, {}, {}, {}};

}  // namespace

Kx4420::Kx4420() : Part(kPart) {}

int Kx4420::gpio_index_of(char letter) { return gpio_index_in(kPart.gpio, letter); }

}  // namespace sim
