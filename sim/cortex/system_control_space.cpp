/*
 * Gives the accesses that no core model answers one common outcome, a read of 0 or a dropped write
 * plus a report, and serves single registers through callbacks.
 */
#include "sim/cortex/system_control_space.h"

#include "sim/core/hex.h"

namespace sim {

void report_unmodelled_core_register(const std::function<void(const std::string &)> &report, std::uint32_t addr,
                                     bool write) {
  // Without a report function the access has the same result, silently.
  if (report) report(std::string(write ? "write to" : "read of") + " unmodelled core register " + hex(addr));
}

std::uint32_t UnmodelledCoreRegisters::read(std::uint32_t offset, unsigned) {
  report_unmodelled_core_register(report_, base_ + offset, false);
  return 0;
}

void UnmodelledCoreRegisters::write(std::uint32_t offset, std::uint32_t, unsigned) {
  report_unmodelled_core_register(report_, base_ + offset, true);
}

std::uint32_t LoneCoreRegister::read(std::uint32_t offset, unsigned) {
  // At offset 1 the register does not answer: the read is reported at addr_ + 1.
  if (offset == 0 && read_) return read_();
  report_unmodelled_core_register(report_, addr_ + offset, false);
  return 0;
}

void LoneCoreRegister::write(std::uint32_t offset, std::uint32_t value, unsigned) {
  if (offset == 0 && write_) return write_(value);
  report_unmodelled_core_register(report_, addr_ + offset, true);
}

}  // namespace sim
