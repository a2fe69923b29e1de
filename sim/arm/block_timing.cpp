#include "sim/arm/block_timing.h"

#include <algorithm>

#include "sim/arm/thumb_writes.h"

namespace sim {

std::uint32_t instruction_cycles(std::uint16_t first) {
  const bool memory = is_32bit(first) ? (first & 0xFE00) == 0xF800 || (first & 0xFE40) == 0xE840 ||
                                            (first & 0xFE50) == 0xE850 || (first & 0xFE00) == 0xE800
                                      : (first & 0xF800) == 0x4800 || (first >= 0x5000 && first < 0xA000) ||
                                            (first & 0xF600) == 0xB400 || (first & 0xF000) == 0xC000;
  return memory ? 2 : 1;
}

BlockTiming::BlockTiming(std::uint32_t flash_base, std::uint32_t flash_size, std::uint32_t rom_base,
                         std::uint32_t rom_size)
    : flash_base_(flash_base), rom_base_(rom_base), flash_(flash_size / 2), rom_(rom_size / 2) {}

const BlockTiming::Block &BlockTiming::block(std::uint32_t addr, std::uint32_t size, const std::uint8_t *code) {
  Block *info = &other_;
  if ((addr - flash_base_) / 2 < flash_.size())
    info = &flash_[(addr - flash_base_) / 2];
  else if ((addr - rom_base_) / 2 < rom_.size())
    info = &rom_[(addr - rom_base_) / 2];
  if (info->size == size && info != &other_) return *info;
  *info = Block{static_cast<std::uint16_t>(size), 0, 0, code ? 0 : reg_bits::kAll};
  std::vector<std::uint8_t> zeros;
  if (!code) {
    zeros.resize(size);
    code = zeros.data();
  }
  for (std::uint32_t at = 0; at + 2 <= size;) {
    const std::uint16_t first = code[at] | code[at + 1] << 8;
    info->cycles += instruction_cycles(first);
    if ((first & 0xFFE0) == 0xB660 || (first & 0xFFF0) == 0xF380) info->flags |= kMasks;  // CPS, MSR
    if (size == 2 && first == 0xE7FE) info->flags |= kSelfLoop;
    const std::uint16_t second = is_32bit(first) && at + 4 <= size ? code[at + 2] | code[at + 3] << 8 : 0;
    info->writes |= registers_written(first, second);
    if (first == 0xBF30 || first == 0xBF20 || (first == 0xF3AF && (second == 0x8003 || second == 0x8002)))
      info->flags |= kSleep;                                                              // WFI, WFE
    if (first == 0xBF40 || (first == 0xF3AF && second == 0x8004)) info->flags |= kEvent;  // SEV
    if (is_32bit(first) && (first & 0xEC00) == 0xEC00) info->flags |= kFloat;             // coprocessor space
    if (writes_memory(first)) info->flags |= kStore;
    at += is_32bit(first) ? 4 : 2;
  }
  return *info;
}

void BlockTiming::forget_code() {
  std::fill(flash_.begin(), flash_.end(), Block{});
  std::fill(rom_.begin(), rom_.end(), Block{});
}

}  // namespace sim
