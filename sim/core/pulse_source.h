// A peripheral output that changes on its own as time passes (a timer's
// PWM output), handed to its pin once instead of one event per edge. The
// pin asks the source for its level when someone looks; whoever needs the
// edges can still have them: the source then drives its levels again, with
// the events it would have had anyway.
#pragma once

#include "sim/core/time.h"

namespace sim {

class PulseSource {
 public:
  // The output's level now.
  virtual bool pulse_level() const = 0;
  // The first time after now at which the level changes (kNever if never).
  virtual Time next_pulse_edge() const = 0;
  // From now on the pin needs every level change: drive them one by one.
  virtual void drive_edge_by_edge() = 0;

 protected:
  ~PulseSource() = default;
};

}  // namespace sim
