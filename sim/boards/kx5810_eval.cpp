// The main evaluation board around its KX5810.
#include <memory>

#include "sim/boards/board.h"
#include "sim/mcu/kx5810.h"

namespace sim {

namespace {

class Kx5810Eval : public Board {
 public:
  Machine &machine() override { return mcu_.machine(); }
  const char *name() const override { return "kx5810-eval"; }
  unsigned vector_count() const override { return Kx5810::kVectorCount; }
  std::vector<std::string> led_pins() const override { return {"PN1", "PN0", "PF4", "PF0"}; }

 private:
  Kx5810 mcu_;
};

}  // namespace

std::unique_ptr<Board> make_kx5810_eval() { return std::make_unique<Kx5810Eval>(); }

}  // namespace sim
