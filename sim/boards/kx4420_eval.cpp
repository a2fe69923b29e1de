// The RGB evaluation board around its KX4420.
#include <memory>

#include "sim/boards/board.h"
#include "sim/rom/rom.h"

namespace sim {

namespace {

class Kx4420Eval : public Board {
 public:
  Kx4420Eval() : machine_(MachineConfig{139}), rom_(machine_) {}
  Machine &machine() override { return machine_; }
  const char *name() const override { return "kx4420-eval"; }
  unsigned vector_count() const override { return 155; }
  std::vector<std::string> led_pins() const override { return {"PF1", "PF2", "PF3"}; }

 private:
  Machine machine_;
  Rom rom_;
};

}  // namespace

std::unique_ptr<Board> make_kx4420_eval() { return std::make_unique<Kx4420Eval>(); }

}  // namespace sim
