// Small hand-assembled images for the instruction-level core: a vector
// table and Thumb code in flash, written as an executable the core loads,
// and a bare machine (the core's own models only) to run them on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "sim/arm/arm_core.h"
#include "sim/machine/machine.h"

namespace sim::test {

constexpr std::uint32_t kSram = 0x20000000;

// A vector table (initial SP, reset, and the handlers by exception number)
// and the code after it, from address 0x40 on.
inline std::vector<std::uint8_t> flash_image(const std::vector<std::uint16_t> &code,
                                             const std::map<unsigned, std::uint32_t> &handlers) {
  std::vector<std::uint8_t> bytes(0x40, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (unsigned i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(0, kSram + 0x1000);
  put32(4, 0x41);
  for (const auto &[n, handler] : handlers) put32(4 * n, handler | 1);
  for (std::uint16_t h : code) {
    bytes.push_back(static_cast<std::uint8_t>(h));
    bytes.push_back(static_cast<std::uint8_t>(h >> 8));
  }
  return bytes;
}

// A function symbol of the image: its name and address (Thumb bit set).
using FunctionSymbol = std::pair<std::string, std::uint32_t>;

// An executable with one loadable segment at 0, and the functions named in
// its symbol table.
inline std::string write_elf(const std::vector<std::uint8_t> &flash, const std::string &name,
                             const std::vector<FunctionSymbol> &functions = {}) {
  constexpr std::uint32_t kData = 0x100;
  std::vector<std::uint8_t> f(kData, 0);
  auto put16 = [&](std::size_t at, std::uint32_t v) { f[at] = v & 0xFF, f[at + 1] = (v >> 8) & 0xFF; };
  auto put32 = [&](std::size_t at, std::uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
  const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
  std::copy(std::begin(ident), std::end(ident), f.begin());
  put16(0x10, 2);                                              // executable
  put16(0x12, 40);                                             // ARM
  put32(0x14, 1);                                              // version
  put32(0x18, 0x41);                                           // entry
  put32(0x1C, 52);                                             // program headers
  put16(0x28, 52), put16(0x2A, 32), put16(0x2C, 1);            // header size, one program header
  put32(52, 1), put32(56, kData), put32(60, 0), put32(64, 0);  // PT_LOAD from kData to 0
  put32(68, static_cast<std::uint32_t>(flash.size())), put32(72, static_cast<std::uint32_t>(flash.size()));
  put32(76, 5), put32(80, 4);
  f.insert(f.end(), flash.begin(), flash.end());
  if (!functions.empty()) {
    // A string table, the symbols (a null one first), then three section
    // headers: none, the symbols (linked to the strings), the strings.
    std::vector<std::uint8_t> strings(1, 0), symbols(16, 0);
    for (const auto &[fname, addr] : functions) {
      std::vector<std::uint8_t> sym(16, 0);
      const auto at = static_cast<std::uint32_t>(strings.size());
      for (unsigned i = 0; i < 4; ++i) sym[i] = (at >> (8 * i)) & 0xFF, sym[4 + i] = (addr >> (8 * i)) & 0xFF;
      sym[8] = 2;          // size
      sym[12] = 0x10 | 2;  // global function
      sym[14] = 1;         // in the first section with contents
      strings.insert(strings.end(), fname.begin(), fname.end());
      strings.push_back(0);
      symbols.insert(symbols.end(), sym.begin(), sym.end());
    }
    const auto symtab = static_cast<std::uint32_t>(f.size());
    f.insert(f.end(), symbols.begin(), symbols.end());
    const auto strtab = static_cast<std::uint32_t>(f.size());
    f.insert(f.end(), strings.begin(), strings.end());
    while (f.size() % 4) f.push_back(0);
    const auto shoff = static_cast<std::uint32_t>(f.size());
    f.resize(f.size() + 3 * 40, 0);
    put32(shoff + 40 + 4, 2), put32(shoff + 40 + 16, symtab);  // SHT_SYMTAB
    put32(shoff + 40 + 20, static_cast<std::uint32_t>(symbols.size())), put32(shoff + 40 + 24, 2);
    put32(shoff + 40 + 36, 16);
    put32(shoff + 80 + 4, 3), put32(shoff + 80 + 16, strtab);  // SHT_STRTAB
    put32(shoff + 80 + 20, static_cast<std::uint32_t>(strings.size()));
    put32(0x20, shoff), put16(0x2E, 40), put16(0x30, 3);
  }
  const std::string path =
      (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()) + ".elf")).string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(f.data()), f.size());
  return path;
}

// A machine alone (its core's models, no part) whose arm core runs the image.
struct ArmBoard {
  ArmBoard(const std::vector<std::uint8_t> &flash, const std::string &name,
           const std::vector<FunctionSymbol> &functions = {})
      : machine(sim::MachineConfig{16}),
        elf(write_elf(flash, name, functions)),
        core(machine, {0x10000, 0x8000, 0}, elf, "") {
    std::filesystem::remove(elf);
  }
  std::uint32_t sram_word(unsigned i) const {
    std::uint32_t v = 0;
    for (unsigned b = 0; b < 4; ++b) v |= std::uint32_t{core.sram()[4 * i + b]} << (8 * b);
    return v;
  }
  sim::Machine machine;
  std::string elf;
  sim::ArmCore core;
};

}  // namespace sim::test
