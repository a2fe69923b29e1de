// The core's system control space, 0xE000E000-0xE000EFFF. The NVIC, SCB,
// SysTick and FPU models each answer their own registers in it. An address
// of the space that no model answers is no bus fault: it reads as zero, a
// write to it is dropped, and either is reported as an unmodelled core
// register.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sim/core/bus.h"
#include "sim/core/register_block.h"

namespace sim {

constexpr std::uint32_t kScsSize = 0x1000;

// The one diagnostic of every core register the models do not implement.
void report_unmodelled_core_register(const std::function<void(const std::string &)> &report, std::uint32_t addr,
                                     bool write);

// The opening of a core model's registers. The core's diagnostics name no
// block: an access a core model does not take, a write to a read-only
// register among them, is an unmodelled core register at its address.
class CoreRegisterBlock final : public RegisterBlock {
 public:
  CoreRegisterBlock(Report report, std::uint32_t base) : RegisterBlock(std::move(report), "", base) {}

 private:
  void unmodelled_read(std::uint32_t addr) const override;
  void unmodelled_write(std::uint32_t addr, std::uint32_t value) const override;
  void read_only_write(const char *reg, std::uint32_t addr, std::uint32_t value) const override;
};

// What answers in the space where no model does; mapped at base behind the
// models (Bus::map_fallback).
class UnmodelledCoreRegisters : public Device {
 public:
  UnmodelledCoreRegisters(std::uint32_t base, std::function<void(const std::string &)> report)
      : base_(base), report_(std::move(report)) {}

  std::uint32_t read(std::uint32_t offset, unsigned size) override;
  void write(std::uint32_t offset, std::uint32_t value, unsigned size) override;

 private:
  std::uint32_t base_;
  std::function<void(const std::string &)> report_;
};

// A core register that sits alone in the space, away from the block of the
// model it belongs to: mapped as a one-word window of its own. It answers
// at its own address only, in any width, like the other core registers; a
// read of a write-only register or a write to a read-only one is reported
// as unmodelled.
class LoneCoreRegister : public Device {
 public:
  LoneCoreRegister(std::uint32_t addr, std::function<std::uint32_t()> read, std::function<void(std::uint32_t)> write,
                   std::function<void(const std::string &)> report)
      : addr_(addr), read_(std::move(read)), write_(std::move(write)), report_(std::move(report)) {}

  std::uint32_t read(std::uint32_t offset, unsigned size) override;
  void write(std::uint32_t offset, std::uint32_t value, unsigned size) override;

 private:
  std::uint32_t addr_;
  std::function<std::uint32_t()> read_;       // none: write only
  std::function<void(std::uint32_t)> write_;  // none: read only
  std::function<void(const std::string &)> report_;
};

}  // namespace sim
