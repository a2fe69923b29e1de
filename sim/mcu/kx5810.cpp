#include "sim/mcu/kx5810.h"

namespace sim {

Kx5810::Kx5810() : machine_(MachineConfig{kIrqCount}), rom_(machine_) {
  // Wiring between the models (interrupt lines, pins, triggers) goes here,
  // through lambdas: a model never calls another model directly.
}

}  // namespace sim
