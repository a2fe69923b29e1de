// The engine's interrupt numbers, and what its faults say to the person
// running the image.
#pragma once

#include <cstdint>
#include <string>

namespace sim::engine {

constexpr std::uint32_t kIntUndefined = 1, kIntSvc = 2, kIntPrefetchAbort = 3, kIntDataAbort = 4, kIntBkpt = 7,
                        kIntExceptionExit = 8;

// An interrupt of the engine other than an SVC or an exception return, at pc.
std::string interrupt_fault(std::uint32_t intno, std::uint32_t pc);
// An access the memory map does not allow (the engine's access type).
std::string memory_fault(int type, std::uint32_t addr);

}  // namespace sim::engine
