// Whether the image uses the console: it links the console module only if
// it calls it.
#pragma once

namespace sim::runner {

bool image_uses_console();

}  // namespace sim::runner
