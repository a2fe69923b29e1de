// The main evaluation board around its KX5810.
#include <memory>

#include "sim/boards/board.h"
#include "sim/rom/rom.h"

namespace sim {

namespace {

class Kx5810Eval : public Board {
 public:
  Kx5810Eval() : machine_(MachineConfig{112}), rom_(machine_) {}
  Machine &machine() override { return machine_; }
  const char *name() const override { return "kx5810-eval"; }
  unsigned vector_count() const override { return 128; }
  std::vector<std::string> led_pins() const override { return {"PN1", "PN0", "PF4", "PF0"}; }

 private:
  Machine machine_;
  Rom rom_;
};

}  // namespace

std::unique_ptr<Board> make_kx5810_eval() { return std::make_unique<Kx5810Eval>(); }

}  // namespace sim
