// The parts of the virtual board that only some runs need, loaded when a
// run asks for them: the arm core (with the engine) and the page's server
// (with its HTTP and TLS libraries). Each is a module of this build (see
// sim/CMakeLists.txt) that takes what it uses of the board from the
// program, which holds all of it.
#pragma once

#include <memory>
#include <string>

#include "sim/arm/arm_run.h"
#include "sim/web/page_server.h"

namespace sim::runner {

// The arm core running `image`; null, with `problem` saying why, if the
// module or a file could not be used.
std::unique_ptr<ArmRun> load_arm_core(Machine &m, const ArmMemory &memory, const std::string &image,
                                      const std::string &rom_image, std::string &problem);

// The page's server; null, with `problem` saying why, if the module could
// not be used.
std::unique_ptr<web::PageServer> load_page_server(web::BoardDescription board, web::EventBuffer &events,
                                                  web::InputQueue &inputs, std::string &problem);

}  // namespace sim::runner
