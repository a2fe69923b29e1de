#include "sim/runner/host_kernel_memory.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include "seam/fiber.h"
#include "sim/kernel_view/kernel_layout.h"

namespace sim::runner {

HostKernelMemory::HostKernelMemory(std::uintptr_t descriptor, std::vector<Range> ranges, const Handler *vectors,
                                   unsigned vector_count)
    : descriptor_(descriptor), ranges_(std::move(ranges)), vectors_(vectors), count_(vector_count) {
  std::string why;
  if (const auto layout = kview::read_layout(*this, why); layout && layout->heap_bytes != 0)
    ranges_.insert(ranges_.begin(), Range{static_cast<std::uintptr_t>(layout->heap),
                                          static_cast<std::uintptr_t>(layout->heap + layout->heap_bytes)});
}

std::vector<HostKernelMemory::Range> HostKernelMemory::module_ranges(const void *addr) {
  struct Search {
    std::uintptr_t at;
    std::vector<Range> found;
  } search{reinterpret_cast<std::uintptr_t>(addr), {}};
  dl_iterate_phdr(
      [](dl_phdr_info *info, std::size_t, void *data) {
        auto &s = *static_cast<Search *>(data);
        std::vector<Range> segments;
        bool holds = false;
        for (unsigned i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr) &p = info->dlpi_phdr[i];
          if (p.p_type != PT_LOAD) continue;
          const std::uintptr_t low = info->dlpi_addr + p.p_vaddr;
          segments.push_back({low, low + p.p_memsz});
          holds = holds || (s.at >= low && s.at < low + p.p_memsz);
        }
        if (holds) s.found = std::move(segments);
        return holds ? 1 : 0;
      },
      &search);
  return search.found;
}

bool HostKernelMemory::read(kview::Address addr, void *out, std::size_t n) {
  for (const Range &r : ranges_) {
    if (addr < r.low || addr >= r.high || n > r.high - addr) continue;
    std::memcpy(out, reinterpret_cast<const void *>(static_cast<std::uintptr_t>(addr)), n);
    return true;
  }
  // A task's waits live on the stack it runs on, a context of its own.
  if (!seam::Fiber::stack_holds(static_cast<std::uintptr_t>(addr), n)) return false;
  std::memcpy(out, reinterpret_cast<const void *>(static_cast<std::uintptr_t>(addr)), n);
  return true;
}

std::string HostKernelMemory::handler_name(unsigned n) {
  if (n >= count_ || vectors_[n] == nullptr) return {};
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void *>(vectors_[n]), &info) == 0 || info.dli_sname == nullptr) return {};
  return info.dli_sname;
}

}  // namespace sim::runner
