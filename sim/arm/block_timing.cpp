/*
 * Decodes a block of Thumb code into its cycle cost, flags and register writes, and keeps the
 * result in a slot per halfword of flash or ROM. block() fills the slot and cached() finds it
 * there until forget_code() empties it. cycles_before() walks the running block again, from what
 * start() and add_cycles() saved, to price only its first part. Both walks begin with a fresh
 * PipelineState, so they price the same instructions alike.
 */
#include "sim/arm/block_timing.h"

#include <algorithm>

#include "sim/arm/thumb_writes.h"

namespace sim {

namespace {

std::uint16_t halfword(const std::uint8_t *code, std::uint32_t at) {
  return static_cast<std::uint16_t>(code[at] | code[at + 1] << 8);
}

}  // namespace

BlockTiming::BlockTiming(std::uint32_t flash_base, std::uint32_t flash_size, std::uint32_t rom_base,
                         std::uint32_t rom_size)
    : flash_base_(flash_base), rom_base_(rom_base), flash_(flash_size / 2), rom_(rom_size / 2) {}

const BlockTiming::Block &BlockTiming::block(std::uint32_t addr, std::uint32_t size, const std::uint8_t *code) {
  Block *info = &other_;
  // The subtraction is unsigned: an address below the base wraps to a huge index, so one
  // comparison tests both ends.
  if ((addr - flash_base_) / 2 < flash_.size())
    info = &flash_[(addr - flash_base_) / 2];
  else if ((addr - rom_base_) / 2 < rom_.size())
    info = &rom_[(addr - rom_base_) / 2];
  // A slot holds one size per start address, so a block of another size there is decoded over it.
  // other_ is shared by the remaining addresses and is decoded each time; the next such call
  // overwrites what the reference shows.
  if (info->size == size && info != &other_) return *info;
  *info = Block{static_cast<std::uint16_t>(size), 0, 0, 0, code ? 0 : reg_bits::kAll};
  std::vector<std::uint8_t> zeros;
  if (!code) {
    zeros.resize(size);
    code = zeros.data();
  }
  PipelineState pipeline;
  for (std::uint32_t at = 0; at + 2 <= size;) {
    const std::uint16_t first = halfword(code, at);
    const bool wide = is_32bit(first);
    const std::uint16_t second = wide && at + 4 <= size ? halfword(code, at + 2) : 0;
    const InstructionCost cost = instruction_cost(first, second, pipeline);
    info->cycles += cost.cycles;
    info->refill = cost.refill;
    if (at == 0 && wide && (addr & 2)) info->flags |= kWideHead;
    if (cost.divide) info->flags |= kDivide;
    if ((first & 0xFFE0) == 0xB660 || (first & 0xFFF0) == 0xF380) info->flags |= kMasks;  // CPS, MSR
    if (size == 2 && first == 0xE7FE) info->flags |= kSelfLoop;
    const std::uint32_t written = registers_written(first, second);
    info->writes |= written;
    // Must come before the divide below is recorded, or a divide's own write to its result
    // register would drop its quotient.
    if (info->quotient && written & (1u << (info->quotient & 0xF))) info->quotient = 0;
    bool is_signed = false;
    if (wide && is_divide(first, second, &is_signed)) {
      info->quotient = static_cast<std::uint8_t>(kQuotient | (is_signed ? kSigned : 0) | ((second >> 8) & 0xF));
      info->divide_at = static_cast<std::uint16_t>(at);
    }
    if (first == 0xBF30 || first == 0xBF20 || (first == 0xF3AF && (second == 0x8003 || second == 0x8002)))
      info->flags |= kSleep;                                                              // WFI, WFE
    if (first == 0xBF40 || (first == 0xF3AF && second == 0x8004)) info->flags |= kEvent;  // SEV
    if (wide && (first & 0xEC00) == 0xEC00) info->flags |= kFloat;                        // coprocessor space
    if (writes_memory(first)) info->flags |= kStore;
    at += wide ? 4 : 2;
  }
  return *info;
}

// The instruction at pc is left out: with a 2-byte and a 4-byte instruction from 0x100 and pc at
// 0x106, both are counted and the walk stops. Without code only the extra cycles are returned.
std::uint32_t BlockTiming::cycles_before(std::uint32_t pc, const std::uint8_t *code) const {
  std::uint32_t cycles = pending_extra_;
  PipelineState pipeline;
  for (std::uint32_t at = 0; code && pending_start_ + at < pc;) {
    const std::uint16_t first = halfword(code, at);
    const bool wide = is_32bit(first);
    cycles += instruction_cost(first, wide ? halfword(code, at + 2) : 0, pipeline).cycles;
    at += wide ? 4 : 2;
  }
  return cycles;
}

// Size 0 makes cached() miss, so the next visit decodes again. The running block's charge was
// copied by start() and stays.
void BlockTiming::forget_code() {
  std::fill(flash_.begin(), flash_.end(), Block{});
  std::fill(rom_.begin(), rom_.end(), Block{});
}

}  // namespace sim
