/*
 * Reads kernel structures out of this process's own memory and puts names to the addresses found
 * there. A read is checked against a list of address ranges and then against the fiber stacks, and
 * is refused elsewhere. The constructor uses that same read to find the kernel's heap and adds it
 * to the list. Names come from two sources: the dynamic linker for exception handlers, and the
 * symbol table in the executable's file, parsed once on first demand, for variables that hold a
 * handle.
 */
#include "sim/runner/host_kernel_memory.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "seam/fiber.h"
#include "sim/core/elf_image.h"
#include "sim/kernel_view/kernel_layout.h"

namespace sim::runner {

namespace {

struct FileSymbol {
  std::string name;
  std::uint64_t value;
};

// The pointer-sized variables of the symbol table of the executable in
// `file`, and the value of the descriptor's symbol (which gives the load
// bias). A file that is not a 64-bit ELF of this machine has none.
std::vector<FileSymbol> pointer_variables(std::string_view file, std::uint64_t &descriptor_value) {
  std::vector<FileSymbol> found;
  const auto fits = [&](std::uint64_t offset, std::uint64_t bytes) {
    // Written as a subtraction because offset + bytes could wrap round in 64 bits and pass for a
    // small sum; the first test keeps the subtraction from going below zero.
    return offset <= file.size() && bytes <= file.size() - offset;
  };
  Elf64_Ehdr eh;
  if (!fits(0, sizeof eh)) return found;
  std::memcpy(&eh, file.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_shentsize != sizeof(Elf64_Shdr) || !fits(eh.e_shoff, std::uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr)))
    return found;
  const auto section = [&](unsigned i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, file.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
    return sh;
  };
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr table = section(i);
    if (table.sh_type != SHT_SYMTAB || table.sh_link >= eh.e_shnum || !fits(table.sh_offset, table.sh_size)) continue;
    const Elf64_Shdr strings = section(table.sh_link);
    if (!fits(strings.sh_offset, strings.sh_size)) continue;
    const std::string_view names = file.substr(strings.sh_offset, strings.sh_size);
    for (std::uint64_t at = 0; at + sizeof(Elf64_Sym) <= table.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      std::memcpy(&sym, file.data() + table.sh_offset + at, sizeof sym);
      if (ELF64_ST_TYPE(sym.st_info) != STT_OBJECT || sym.st_name >= names.size()) continue;
      const std::string_view name = names.substr(sym.st_name, names.find('\0', sym.st_name) - sym.st_name);
      if (name == "kx_debug_descriptor") descriptor_value = sym.st_value;
      if (sym.st_size == sizeof(void *)) found.push_back({std::string(name), sym.st_value});
    }
  }
  return found;
}

}  // namespace

HostKernelMemory::HostKernelMemory(std::uintptr_t descriptor, std::vector<Range> ranges, const Handler *vectors,
                                   unsigned vector_count)
    : descriptor_(descriptor), ranges_(std::move(ranges)), vectors_(vectors), count_(vector_count) {
  std::string why;
  // read_layout goes through this object's own read, so the descriptor and the given ranges must
  // already be in place; the heap joins them afterwards. A layout that cannot be read, or an empty
  // heap, leaves the ranges as given.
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
          // The size in memory, not in the file, so that zero-initialised statics, which the file
          // does not store, are inside the range.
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
    // The length is compared with what is left of the range, so a read that starts inside and runs
    // over the end does not match, and no addr + n is formed that could overflow. In a range
    // [0x1000, 0x1010), 8 bytes at 0x1008 pass and 8 at 0x100c do not.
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

std::string HostKernelMemory::variable_holding(kview::Address handle) {
  if (!variables_) {
    // Filled in before the file is tried, so a failure leaves an empty list and the file is not
    // tried again.
    variables_.emplace();
    Dl_info info{};
    const char *path = dladdr(reinterpret_cast<const void *>(descriptor_), &info) && info.dli_fname && *info.dli_fname
                           ? info.dli_fname
                           : "/proc/self/exe";
    const int fd = descriptor_ ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    struct stat st {};
    void *map = fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0
                    ? mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0)
                    : MAP_FAILED;
    if (fd >= 0) close(fd);
    if (map != MAP_FAILED) {
      std::uint64_t descriptor_value = 0;
      const std::vector<FileSymbol> found = pointer_variables(
          std::string_view(static_cast<const char *>(map), static_cast<std::size_t>(st.st_size)), descriptor_value);
      munmap(map, static_cast<std::size_t>(st.st_size));
      // The symbol table holds link-time values; the difference between the descriptor's real
      // address and its value shifts the others. With the descriptor at 0x7004010 and its value
      // 0x4010 the bias is 0x7000000, and a variable of value 0x4100 is at 0x7004100.
      const std::uintptr_t bias = descriptor_ - descriptor_value;
      for (const FileSymbol &f : found) variables_->push_back({ElfImage::demangle(f.name), f.value + bias});
      // With the names in order, a handle held by several variables gets the first of them by
      // name.
      std::stable_sort(variables_->begin(), variables_->end(),
                       [](const Variable &a, const Variable &b) { return a.name < b.name; });
    }
  }
  for (const Variable &v : *variables_) {
    std::uintptr_t word = 0;
    if (read(v.addr, &word, sizeof word) && word == handle) return v.name;
  }
  return {};
}

}  // namespace sim::runner
