// The loop watch's decoder against the engine itself: every instruction
// encoding of the target images (and the ROM), as the disassembler lists
// them, run one at a time from varied registers and memory, may change
// only the registers the decoder names, and store only if it says so.
#include "sim/arm/thumb_writes.h"

#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/arm/engine_registers.h"
#include "sim/arm/thumb_branch.h"

namespace {

namespace bits = sim::reg_bits;
using Encoding = std::pair<std::uint16_t, std::uint16_t>;  // second: 0 for a 16-bit one

const std::string kTargetDir = KX_TARGET_BUILD_DIR;

// Every distinct encoding in the executables' code, with its disassembly.
std::map<Encoding, std::string> image_encodings() {
  std::vector<std::string> elfs{kTargetDir + "/rom/kx_rom.elf"};
  for (const auto &f : std::filesystem::directory_iterator(kTargetDir))
    if (f.path().extension() == ".elf") elfs.push_back(f.path().string());
  std::map<Encoding, std::string> found;
  for (const std::string &elf : elfs) {
    FILE *p = ::popen(("arm-none-eabi-objdump -d '" + elf + "'").c_str(), "r");
    if (!p) continue;
    char line[512];
    // "     202:\t4917      \tldr\tr1, [pc, #92]": address, halfwords, text.
    while (std::fgets(line, sizeof line, p)) {
      unsigned hw1 = 0, hw2 = 0;
      char sep = 0;
      int used = 0;
      if (std::sscanf(line, " %*x:\t%4x%c%n", &hw1, &sep, &used) < 2) continue;
      const char *rest = line + used;
      if (sep == ' ' && std::isxdigit(static_cast<unsigned char>(*rest)) && std::sscanf(rest, "%4x", &hw2) == 1)
        rest += 4;
      while (*rest == ' ') ++rest;
      if (*rest != '\t' || rest[1] == '.') continue;  // data (.word, .short), not an instruction
      std::string text(rest + 1);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      found.emplace(Encoding{static_cast<std::uint16_t>(hw1), static_cast<std::uint16_t>(hw2)}, text);
    }
    ::pclose(p);
  }
  return found;
}

// An engine with 16 MB of memory at 0 (random bytes), where the registers
// point: above 4 KB and below 1 MB, so that even an index shifted by three
// stays inside.
class OneInstruction {
 public:
  static constexpr std::uint32_t kMemory = 16u << 20, kCode = 0x00E00000, kSlot = 16;

  // Each encoding gets its own 16 bytes of code, laid out before any runs
  // (the engine keeps what it translated), NOPs after it: the first
  // instruction a run meets after it is its end.
  OneInstruction(const std::vector<Encoding> &encodings, std::mt19937 &rng) : memory_(kMemory) {
    for (std::uint8_t &b : memory_) b = static_cast<std::uint8_t>(rng());
    for (std::size_t i = 0; i < encodings.size(); ++i) {
      std::uint16_t code[kSlot / 2];
      std::fill(std::begin(code), std::end(code), std::uint16_t{0xBF00});
      code[0] = encodings[i].first;
      if (sim::thumb_wide(code[0])) code[1] = encodings[i].second;
      std::memcpy(&memory_[kCode + kSlot * i], code, sizeof code);
    }
    uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_);
    uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M4);
    uc_mem_map_ptr(uc_, 0, kMemory, UC_PROT_ALL, memory_.data());
    uc_hook h;
    uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void *>(&OneInstruction::next), this, 1, 0);
    uc_hook_add(uc_, &h, UC_HOOK_MEM_WRITE, reinterpret_cast<void *>(&OneInstruction::stored), this, 1, 0);
    uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void *>(&OneInstruction::stop), this, 1, 0);
  }
  ~OneInstruction() { uc_close(uc_); }

  // Runs encoding `index` once from registers and memory drawn from rng: the
  // bits of the registers it changed, and whether it stored; false if it
  // did not run to its end (it faulted).
  bool run(std::size_t index, std::mt19937 &rng, std::uint32_t &changed, bool &stored) {
    const std::uint32_t at = kCode + kSlot * index;
    std::uint32_t before[kRegs];
    for (unsigned i = 0; i < kRegs; ++i) before[i] = 0x1000 + (rng() % 0xFF000 & ~3u);
    before[14] |= 1;                                // LR: a Thumb return address
    before[15] = (rng() & 0xF8000000u) | 1u << 24;  // the flags, Thumb state; thread mode, no IT block
    before[kMsp] = before[kSp], before[18] = 0;     // MSP is SP; CONTROL: privileged, on MSP
    sim::engine::write_registers(uc_, sim::engine::kLoopCoreRegs, before);
    instructions_ = 0, stored_ = false, captured_ = false;
    // The registers are taken as the next instruction starts (the engine
    // may run into it before it stops), or where the engine stopped.
    uc_emu_start(uc_, at | 1, 0, 0, 0);
    if (!captured_) sim::engine::read_registers(uc_, sim::engine::kLoopCoreRegs, after_);
    // MSP is the stack pointer in use: it must move with SP, which stands
    // for it; moved otherwise, it counts as a write of its own.
    changed = after_[kMsp] == after_[kSp] ? 0 : sim::reg_bits::kSpecial;
    for (unsigned i = 0; i < kRegs; ++i)
      if (i != kMsp && after_[i] != before[i]) changed |= sim::LoopWatch::kCoreBits[i];
    stored = stored_;
    std::uint32_t pc = 0;
    uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
    return captured_ || pc != at;
  }

 private:
  static constexpr unsigned kRegs = sim::LoopWatch::kCoreRegCount, kSp = 13, kMsp = 16;

  static void next(uc_struct *uc, std::uint64_t, std::uint32_t, void *self) {
    auto *t = static_cast<OneInstruction *>(self);
    if (++t->instructions_ < 2) return;
    if (!t->captured_) sim::engine::read_registers(uc, sim::engine::kLoopCoreRegs, t->after_);
    t->captured_ = true;
    uc_emu_stop(uc);
  }
  static void stored(uc_struct *, int, std::uint64_t, int, std::int64_t, void *self) {
    auto *t = static_cast<OneInstruction *>(self);
    if (t->instructions_ < 2) t->stored_ = true;
  }
  static void stop(uc_struct *uc, std::uint32_t, void *) { uc_emu_stop(uc); }

  uc_struct *uc_ = nullptr;
  std::vector<std::uint8_t> memory_;
  unsigned instructions_ = 0;
  bool stored_ = false, captured_ = false;
  std::uint32_t after_[kRegs] = {};
};

std::string describe(Encoding e, const std::string &text) {
  char hex[16];
  std::snprintf(hex, sizeof hex, sim::thumb_wide(e.first) ? "%04x %04x" : "%04x", e.first, e.second);
  return std::string(hex) + " (" + text + ")";
}

TEST(ThumbWrites, EveryEncodingInTheImagesWritesOnlyWhatTheDecoderSays) {
  const std::map<Encoding, std::string> encodings = image_encodings();
  ASSERT_GT(encodings.size(), 1000u) << "the images' code was not found in " << kTargetDir;
  std::vector<Encoding> list;
  for (const auto &entry : encodings) list.push_back(entry.first);
  std::mt19937 rng(23);
  OneInstruction engine(list, rng);
  unsigned checked = 0;
  std::vector<std::string> never_ran;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Encoding e = list[i];
    const std::string &text = encodings.at(e);
    const std::uint32_t said = sim::registers_written(e.first, e.second);
    const bool says_store = sim::writes_memory(e.first);
    if (said == bits::kAll && says_store) continue;  // read everything: nothing to check
    bool ran = false;
    for (int trial = 0; trial < 3; ++trial) {
      std::uint32_t changed = 0;
      bool stored = false;
      ran = engine.run(i, rng, changed, stored) || ran;
      EXPECT_EQ(changed & ~said, 0u) << describe(e, text) << " changed registers 0x" << std::hex << changed
                                     << ", decoded 0x" << said;
      EXPECT_TRUE(says_store || !stored) << describe(e, text) << " stored";
    }
    if (ran)
      ++checked;
    else if (said != bits::kAll)
      never_ran.push_back(describe(e, text));
  }
  // An encoding that never ran to its end proved nothing: only those that
  // fault from any registers (a few, if any) may be among them.
  std::ostringstream shown;
  for (const std::string &s : never_ran) shown << "\n  " << s;
  EXPECT_LE(never_ran.size(), 10u) << never_ran.size() << " of " << encodings.size() << " never ran:" << shown.str();
  EXPECT_GT(checked, encodings.size() * 9 / 10);
}

// The decoder's fall-back: encodings it does not know write everything.
TEST(ThumbWrites, UnknownOrSpecialEncodingsWriteEveryRegister) {
  const Encoding all[] = {
      {0xF380, 0x8810},  // msr PRIMASK, r0
      {0xB672, 0},       // cpsid i
      {0xDF00, 0},       // svc 0
      {0xBE00, 0},       // bkpt
      {0xEE07, 0x0A90},  // vmov s15, r0
      {0xED2D, 0x8B02},  // vpush {d8}
      {0xDEFF, 0},       // udf
  };
  for (const Encoding &e : all)
    EXPECT_EQ(sim::registers_written(e.first, e.second), bits::kAll) << std::hex << e.first << " " << e.second;
}

}  // namespace
