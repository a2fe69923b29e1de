#include "sim/runner/image_console.h"

#include <cstdint>

// The console module's set-up. A weak reference pulls nothing into the
// program: the address is null unless the image itself calls it.
extern "C" void UARTStdioConfig(std::uint32_t port, std::uint32_t baud, std::uint32_t clock) __attribute__((weak));

namespace sim::runner {

bool image_uses_console() { return UARTStdioConfig != nullptr; }

}  // namespace sim::runner
