// WFI, WFE and SEV: the processor's sleep and the event register. WFI and
// WFE end their block and the engine's run (WFE as an invalid
// instruction); the processor then sleeps until an exception is pending.
// WFE goes on at once if an event was signalled since it last woke (SEV,
// an exception's entry or return, an interrupt pended while SCR's
// SEVONPEND is set), and takes that event.
#pragma once

#include <cstdint>

#include "sim/machine/machine.h"

namespace sim {

class Sleep {
 public:
  // The engine stopped after the instruction whose last halfword ends at
  // `code` + 4 (the four bytes before the PC; null: none): true if it was
  // a WFI or a WFE, which has slept or taken the event.
  bool stopped_after(const std::uint8_t *code, ExceptionEngine &e);
  void signal() { event_ = true; }
  bool sleeping() const { return sleeping_; }
  // The processor runs again.
  void run() { sleeping_ = false; }
  // Time passes to the events until one pends an exception (which wakes
  // the processor even while PRIMASK masks it), or for WFE signals an
  // event. False if the deadline, or nothing at all, comes first.
  bool until_woken(Machine &m, Time deadline);

 private:
  bool sleeping_ = false;            // in WFI or WFE
  bool sleeping_for_event_ = false;  // in WFE
  bool event_ = false;               // the event register WFE takes
};

}  // namespace sim
