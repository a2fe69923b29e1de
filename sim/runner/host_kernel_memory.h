// The host core's view of the kernel: the image runs in this process, so
// its memory is ours, read where the kernel's own pointers lead. A kernel
// whose structures are trampled (a stack overflow over a control block) has
// pointers that lead anywhere, so a read is served only inside the kernel's
// heap, the image's loaded segments (its statics) and the stacks its tasks
// run on, as the arm core's view serves only the chip's memories; any other
// is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/kernel_view/kernel_events.h"
#include "sim/machine/host_core.h"

namespace sim::runner {

class HostKernelMemory : public kview::KernelMemory {
 public:
  struct Range {
    std::uintptr_t low, high;  // [low, high)
  };
  // The view of the memories given, the heap the descriptor names added.
  HostKernelMemory(std::uintptr_t descriptor, std::vector<Range> ranges, const Handler *vectors = nullptr,
                   unsigned vector_count = 0);
  // The loaded segments of the module (the executable or a library) that
  // holds addr; none if no module does.
  static std::vector<Range> module_ranges(const void *addr);

  bool read(kview::Address addr, void *out, std::size_t n) override;
  unsigned pointer_bytes() const override { return sizeof(void *); }
  kview::Address descriptor() override { return descriptor_; }
  std::string handler_name(unsigned n) override;
  // From the symbol table of the executable that holds the descriptor.
  std::string variable_holding(kview::Address handle) override;
  const std::vector<Range> &ranges() const { return ranges_; }

 private:
  std::uintptr_t descriptor_;
  std::vector<Range> ranges_;  // the heap first: most reads are there
  const Handler *vectors_;
  unsigned count_;
  struct Variable {
    std::string name;
    std::uintptr_t addr;
  };
  std::optional<std::vector<Variable>> variables_;  // the pointer-sized ones, read when first asked
};

}  // namespace sim::runner
