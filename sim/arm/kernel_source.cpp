#include "sim/arm/kernel_source.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "regs/memmap.h"
#include "regs/scb.h"
#include "sim/arm/arm_core.h"

namespace sim {

using kview::KernelCall;

namespace {

// Arguments of each call, in the order of KernelCall (the prototypes in
// kernel/include/kernel): the registers and the stack beyond them hold
// whatever they held for the others.
constexpr std::uint8_t kArgCounts[] = {6, 3, 1, 2, 2, 5, 0, 4, 4, 2, 3, 3, 2, 2, 3, 3, 1, 2, 5, 1};
static_assert(std::size(kArgCounts) == static_cast<std::size_t>(KernelCall::kCount));

// The calls whose result is nothing: r0 is whatever the function left there.
bool returns_nothing(KernelCall c) {
  return c == KernelCall::kQueueRegister || c == KernelCall::kStartScheduler || c == KernelCall::kNotifyGiveFromIsr ||
         c == KernelCall::kDelay || c == KernelCall::kTimerCallback;
}

}  // namespace

ArmKernelSource::ArmKernelSource(const ArmCore &core, kview::KernelProbe &probe)
    : core_(core), probe_(probe), marks_(core.flash_size() / 2) {
  const ElfImage &image = core.image();
  for (unsigned c = 0; c < static_cast<unsigned>(KernelCall::kTimerCallback); ++c) {
    const auto call = static_cast<KernelCall>(c);
    if (const std::uint32_t addr = image.symbol(std::string(kview::call_name(call)))) mark_entry(addr & ~1u, call);
  }
}

void ArmKernelSource::mark_entry(std::uint32_t addr, KernelCall call) {
  if (addr / 2 >= marks_.size()) return;
  marks_[addr / 2] |= kEntry;
  entries_.emplace_back(addr, call);
  std::sort(entries_.begin(), entries_.end());
}

void ArmKernelSource::mark_return(std::uint32_t addr, int delta) {
  if (addr / 2 >= marks_.size()) return;
  marks_[addr / 2] = static_cast<std::uint8_t>(marks_[addr / 2] + delta * kReturn);
}

bool ArmKernelSource::block(Time t, std::uint32_t addr, const Registers &r) {
  bool reported = false;
  if (marks_[addr / 2] & ~kEntry) reported = returned(t, addr, r);
  if (marks_[addr / 2] & kEntry) reported = entered(t, addr, r) || reported;
  return reported;
}

// The open calls of this stack that return here, innermost first (a tail
// call and the call it ended share the place).
bool ArmKernelSource::returned(Time t, std::uint32_t addr, const Registers &r) {
  bool any = false;
  for (std::size_t i = open_.size(); i-- > 0;) {
    const Open o = open_[i];
    if (o.ret != addr || o.sp != r.sp) continue;
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
    mark_return(addr, -1);
    if (o.call == KernelCall::kTimerCreate && r.r0 != 0) {
      // The timer's callback runs are watched from now on, for this handle.
      callbacks_.emplace_back(o.callback, r.r0);
      if (!(marks_[o.callback / 2] & kEntry)) mark_entry(o.callback, KernelCall::kTimerCallback);
    }
    probe_.call_returned(t, o.call, returns_nothing(o.call) ? 0 : r.r0);
    any = true;
  }
  return any;
}

bool ArmKernelSource::entered(Time t, std::uint32_t addr, const Registers &r) {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), std::make_pair(addr, KernelCall{}));
  if (it == entries_.end() || it->first != addr) return false;
  const KernelCall call = it->second;
  if (call == KernelCall::kTimerCallback && std::none_of(callbacks_.begin(), callbacks_.end(), [&](const auto &c) {
        return c.first == addr && c.second == r.r0;
      }))
    return false;  // called, but not by the timer service for one of its timers
  const std::uint32_t ret = r.lr & ~1u;
  // Seen again after an exception taken before the block ran: still open.
  for (const Open &o : open_)
    if (o.ret == ret && o.sp == r.sp && o.call == call) return false;
  if (open_.size() == kMaxOpen) {
    mark_return(open_.front().ret, -1);
    open_.erase(open_.begin());
  }
  open_.push_back({ret, r.sp, call, call == KernelCall::kTimerCreate ? word(r.sp) & ~1u : 0});
  mark_return(ret, +1);
  const std::uint64_t all[kview::kMaxCallArgs] = {r.r0, r.r1, r.r2, r.r3, word(r.sp), word(r.sp + 4)};
  std::array<std::uint64_t, kview::kMaxCallArgs> args{};
  std::copy_n(all, kArgCounts[static_cast<std::size_t>(call)], args.begin());
  probe_.call_entered(t, call, args);
  return true;
}

std::uint32_t ArmKernelSource::word(std::uint32_t addr) const {
  std::uint32_t v = 0;
  if (addr - SRAM_BASE <= core_.sram_size() - 4) std::memcpy(&v, core_.sram() + (addr - SRAM_BASE), 4);
  return v;
}

// ---- the recorder's view of memory ---------------------------------------

bool ArmKernelMemory::read(kview::Address addr, void *out, std::size_t n) {
  const auto from = [&](std::uint64_t base, const std::uint8_t *bytes, std::uint64_t size) {
    if (addr < base || addr - base > size || n > size - (addr - base)) return false;
    // The recorder reads words and bytes, a great many: those copied inline.
    const std::uint8_t *from = bytes + (addr - base);
    switch (n) {
      case 1: std::memcpy(out, from, 1); break;
      case 2: std::memcpy(out, from, 2); break;
      case 4: std::memcpy(out, from, 4); break;
      default: std::memcpy(out, from, n); break;
    }
    return true;
  };
  return from(SRAM_BASE, core_.sram(), core_.sram_size()) || from(FLASH_BASE, core_.flash(), core_.flash_size());
}

kview::Address ArmKernelMemory::descriptor() { return core_.image().symbol("kx_debug_descriptor"); }

// The entry of the table VTOR points at (read without a side effect).
std::string ArmKernelMemory::handler_name(unsigned number) {
  const std::uint32_t table = core_.machine().bus().peek(SCB_BASE + SCB_O_VTOR) & SCB_VTOR_TBLOFF_M;
  std::uint32_t handler = 0;
  if (!read(table + 4 * number, &handler, 4)) return {};
  return core_.image().function_at(handler & ~1u);
}

std::string ArmKernelMemory::variable_holding(kview::Address handle) {
  if (!variables_) {
    variables_.emplace();
    for (const ElfImage::Symbol &v : core_.image().variables(4))
      if (v.addr - SRAM_BASE <= core_.sram_size() - 4) variables_->push_back(v);
  }
  for (const ElfImage::Symbol &v : *variables_) {
    std::uint32_t word = 0;
    std::memcpy(&word, core_.sram() + (v.addr - SRAM_BASE), 4);
    if (word == handle) return v.name;
  }
  return {};
}

}  // namespace sim
