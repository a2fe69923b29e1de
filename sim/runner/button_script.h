// A button script: presses and releases read from a CSV file.
#pragma once

#include <string>
#include <vector>

#include "sim/runner/options.h"

namespace sim::runner {

// Reads rows of TIME,BUTTON,LEVEL[,bounce] (TIME a duration such as 1.5s or
// 200ms, or plain seconds; LEVEL 1 pressed, 0 released; "bounce" makes that
// edge's contact bounce), '#' comments and a header line allowed, into
// presses; a press without a release is held to the end of the run. Returns
// what is wrong, naming the line, or nothing.
std::string read_button_script(const std::string &path, std::vector<Press> &presses);

}  // namespace sim::runner
