#include "sim/mcu/kx4420.h"

#include <iterator>

namespace sim {

namespace {

static_assert(std::size(kGpioPortsAToF) == Kx4420::kGpioPorts);

// PF0 is the protected pin the board unlocks; the part's debug pins are
// left unprotected here: a choice.
constexpr LockedPins kLocked[] = {{'F', 0x01}};

// The ports have no 12 mA, wake and drive-extension registers: an access to
// one is reported as an unmodelled register and reads 0.
constexpr PartTable kPart = {
    "KX4420", Kx4420::kIrqCount, seam::kRomKx4420, 256 * 1024, 32 * 1024, false, kGpioPortsAToF, kLocked, {}, {}, {}};

}  // namespace

Kx4420::Kx4420() : Part(kPart) {}

int Kx4420::gpio_index_of(char letter) { return gpio_index_in(kPart.gpio, letter); }

}  // namespace sim
