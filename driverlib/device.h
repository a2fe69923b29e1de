// Which part the drivers run on, from the device identification register.
// Internal to the drivers. Each question is one read of the register, as the
// register sequences of the callers have it; out of line, a call costs less
// flash than the read and compare at every caller.
#pragma once

namespace device {

bool isKX4420();
bool isKX5810();

}  // namespace device
