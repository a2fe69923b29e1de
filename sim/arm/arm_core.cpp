#include "sim/arm/arm_core.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "regs/memmap.h"
#include "regs/scb.h"
#include "sim/arm/kernel_source.h"
#include "sim/cortex/system_control_space.h"

namespace sim {

namespace {

constexpr std::uint32_t kPpbBase = 0xE0000000, kPpbSize = 0x00100000;
constexpr std::uint32_t kPeriphSpan = 0x04000000;  // the peripherals and their bit-band alias
constexpr std::uint32_t kSramAliasSpan = BITBAND_SPAN * 32;

// Cycles of the exception model: stacking and the vector fetch, unstacking,
// and the extra words of a floating-point frame.
constexpr std::uint32_t kEntryCycles = 12, kReturnCycles = 10, kFpFrameCycles = 18;

// Frame layout.
constexpr std::uint32_t kBasicFrame = 0x20, kFpFrame = 0x68;
constexpr std::uint32_t kXpsrAligned = 1u << 9;  // the frame was moved down to 8 bytes
constexpr std::uint32_t kControlSpsel = 1u << 1, kControlFpca = 1u << 2;
constexpr std::uint32_t kExcReturnPsp = 1u << 2, kExcReturnThread = 1u << 3, kExcReturnBasic = 1u << 4;

// The engine's interrupt numbers.
constexpr std::uint32_t kIntUndefined = 1, kIntSvc = 2, kIntPrefetchAbort = 3, kIntDataAbort = 4, kIntBkpt = 7,
                        kIntExceptionExit = 8;

// Registers that must all be equal at a loop's head for a pass to have
// changed nothing: those any instruction may change, read at every head,
// and the floating-point ones, which only a floating-point instruction (or
// an exception return) changes and which are read again only after one.
constexpr int kLoopCoreRegs[] = {UC_ARM_REG_R0,   UC_ARM_REG_R1,  UC_ARM_REG_R2,  UC_ARM_REG_R3,     UC_ARM_REG_R4,
                                 UC_ARM_REG_R5,   UC_ARM_REG_R6,  UC_ARM_REG_R7,  UC_ARM_REG_R8,     UC_ARM_REG_R9,
                                 UC_ARM_REG_R10,  UC_ARM_REG_R11, UC_ARM_REG_R12, UC_ARM_REG_SP,     UC_ARM_REG_LR,
                                 UC_ARM_REG_XPSR, UC_ARM_REG_MSP, UC_ARM_REG_PSP, UC_ARM_REG_CONTROL};
constexpr int kLoopFpRegs[] = {
    UC_ARM_REG_FPSCR, UC_ARM_REG_S0,  UC_ARM_REG_S1,  UC_ARM_REG_S2,  UC_ARM_REG_S3,  UC_ARM_REG_S4,  UC_ARM_REG_S5,
    UC_ARM_REG_S6,    UC_ARM_REG_S7,  UC_ARM_REG_S8,  UC_ARM_REG_S9,  UC_ARM_REG_S10, UC_ARM_REG_S11, UC_ARM_REG_S12,
    UC_ARM_REG_S13,   UC_ARM_REG_S14, UC_ARM_REG_S15, UC_ARM_REG_S16, UC_ARM_REG_S17, UC_ARM_REG_S18, UC_ARM_REG_S19,
    UC_ARM_REG_S20,   UC_ARM_REG_S21, UC_ARM_REG_S22, UC_ARM_REG_S23, UC_ARM_REG_S24, UC_ARM_REG_S25, UC_ARM_REG_S26,
    UC_ARM_REG_S27,   UC_ARM_REG_S28, UC_ARM_REG_S29, UC_ARM_REG_S30, UC_ARM_REG_S31};
static_assert(std::size(kLoopCoreRegs) == ArmCore::kLoopCoreRegCount);
static_assert(std::size(kLoopCoreRegs) + std::size(kLoopFpRegs) == ArmCore::kLoopRegCount);

// The registers of a floating-point frame after the basic one.
constexpr int kFrameFpRegs[] = {UC_ARM_REG_S0,  UC_ARM_REG_S1,   UC_ARM_REG_S2,  UC_ARM_REG_S3,  UC_ARM_REG_S4,
                                UC_ARM_REG_S5,  UC_ARM_REG_S6,   UC_ARM_REG_S7,  UC_ARM_REG_S8,  UC_ARM_REG_S9,
                                UC_ARM_REG_S10, UC_ARM_REG_S11,  UC_ARM_REG_S12, UC_ARM_REG_S13, UC_ARM_REG_S14,
                                UC_ARM_REG_S15, UC_ARM_REG_FPSCR};

template <std::size_t N>
void read_registers(uc_struct *uc, const int (&ids)[N], std::uint32_t *out) {
  void *ptrs[N];
  for (std::size_t i = 0; i < N; ++i) ptrs[i] = out + i;
  uc_reg_read_batch(uc, const_cast<int *>(ids), ptrs, N);
}

// In the order given: the engine's writes of IPSR, CONTROL and the stack
// pointers depend on it.
template <std::size_t N>
void write_registers(uc_struct *uc, const int (&ids)[N], const std::uint32_t *in) {
  void *ptrs[N];
  for (std::size_t i = 0; i < N; ++i) ptrs[i] = const_cast<std::uint32_t *>(in + i);
  uc_reg_write_batch(uc, const_cast<int *>(ids), ptrs, N);
}

// Blocks a loop may have to be watched; longer ones are not idle loops.
constexpr unsigned kLoopMaxBlocks = 16;
constexpr unsigned kLoopMaxBackoff = 256;

std::uint8_t *page_aligned(std::size_t size) {
  void *p = std::aligned_alloc(4096, (size + 4095) & ~std::size_t{4095});
  std::memset(p, 0xFF, size);
  return static_cast<std::uint8_t *>(p);
}

bool is_32bit(std::uint16_t first) { return (first & 0xE000) == 0xE000 && (first & 0x1800) != 0; }

// The simple cycle model: one an instruction, two a load or store.
std::uint32_t instruction_cycles(std::uint16_t first) {
  const bool memory = is_32bit(first) ? (first & 0xFE00) == 0xF800 || (first & 0xFE40) == 0xE840 ||
                                            (first & 0xFE50) == 0xE850 || (first & 0xFE00) == 0xE800
                                      : (first & 0xF800) == 0x4800 || (first >= 0x5000 && first < 0xA000) ||
                                            (first & 0xF600) == 0xB400 || (first & 0xF000) == 0xC000;
  return memory ? 2 : 1;
}

}  // namespace

ArmCore::ArmCore(Machine &machine, const ArmMemory &memory, const std::string &image, const std::string &rom_image)
    : m_(machine), memory_(memory), image_(image), rom_(rom_image) {
  if (!image_.ok()) {
    problem_ = image_.problem();
    return;
  }
  if (!rom_image.empty() && !rom_.ok()) {
    problem_ = rom_.problem();
    return;
  }
  if (uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_) != UC_ERR_OK) {
    problem_ = "the instruction-level core could not be created";
    return;
  }
  uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M4);
  flash_ = page_aligned(memory_.flash_size);
  sram_ = page_aligned(memory_.sram_size);
  rom_bytes_ = page_aligned(ROM_SIZE);
  std::memset(sram_, 0, memory_.sram_size);
  flash_blocks_.resize(memory_.flash_size / 2);
  rom_blocks_.resize(ROM_SIZE / 2);
  if (!load(image_, "the image")) return;
  if (!rom_image.empty() && (!load(rom_, "the ROM image") || !lay_out_rom_tables())) return;
  map_memory();
  m_.set_processor(this);
}

ArmCore::~ArmCore() {
  if (uc_) uc_close(uc_);
  std::free(flash_);
  std::free(sram_);
  std::free(rom_bytes_);
  if (problem_.empty()) m_.set_processor(nullptr);
}

bool ArmCore::load(const ElfImage &elf, const char *what) {
  for (const ElfImage::Segment &s : elf.segments()) {
    const std::uint32_t end = s.addr + static_cast<std::uint32_t>(s.bytes.size());
    std::uint8_t *dest = nullptr;
    if (s.addr >= FLASH_BASE && end <= FLASH_BASE + memory_.flash_size)
      dest = flash_ + (s.addr - FLASH_BASE);
    else if (s.addr >= ROM_BASE && end <= ROM_BASE + ROM_SIZE)
      dest = rom_bytes_ + (s.addr - ROM_BASE);
    else if (s.addr >= SRAM_BASE && end <= SRAM_BASE + memory_.sram_size)
      dest = sram_ + (s.addr - SRAM_BASE);
    if (!dest) {
      char text[96];
      std::snprintf(text, sizeof text, "%s has bytes at 0x%08X that no memory of the part holds", what, s.addr);
      problem_ = text;
      return false;
    }
    std::memcpy(dest, s.bytes.data(), s.bytes.size());
  }
  return true;
}

// The ROM image holds its routines and their list (rom/routines.cpp); the
// group pointer words at their fixed addresses and the group tables they
// point to come from that list, for the routines this part's ROM has.
bool ArmCore::lay_out_rom_tables() {
  const std::uint32_t list = rom_.symbol("kx_rom_routines"), count_at = rom_.symbol("kx_rom_routine_count");
  constexpr std::uint32_t kTables = 0x100, kTablesEnd = 0x1000, kTableSize = 0x100, kEntrySize = 20;
  if (list - ROM_BASE >= ROM_SIZE || count_at - ROM_BASE >= ROM_SIZE) {
    problem_ = "the ROM image has no routine list";
    return false;
  }
  auto rom32 = [&](std::uint32_t addr) {
    std::uint32_t v;
    std::memcpy(&v, rom_bytes_ + (addr - ROM_BASE), 4);
    return v;
  };
  auto put = [&](std::uint32_t addr, std::uint32_t v) { std::memcpy(rom_bytes_ + (addr - ROM_BASE), &v, 4); };
  std::vector<std::uint32_t> groups;
  for (std::uint32_t i = 0, n = rom32(count_at); i < n; ++i) {
    const std::uint32_t e = list + i * kEntrySize;
    const std::uint32_t group = rom32(e), slot = rom32(e + 4), entry = rom32(e + 8), parts = rom32(e + 16);
    if (!(parts & memory_.rom_part)) continue;
    auto at = std::find(groups.begin(), groups.end(), group);
    if (at == groups.end()) {
      groups.push_back(group);
      at = groups.end() - 1;
      const std::uint32_t table = ROM_BASE + kTables + static_cast<std::uint32_t>(at - groups.begin()) * kTableSize;
      if (table + kTableSize > ROM_BASE + kTablesEnd || group - ROM_BASE >= kTables || slot >= kTableSize) {
        problem_ = "the ROM routine list does not fit the ROM's table area";
        return false;
      }
      std::memset(rom_bytes_ + (table - ROM_BASE), 0, kTableSize);
      put(group, table);
    }
    put(rom32(group) + slot, entry | 1);
  }
  return true;
}

void ArmCore::map_memory() {
  uc_mem_map_ptr(uc_, FLASH_BASE, memory_.flash_size, UC_PROT_READ | UC_PROT_EXEC, flash_);
  uc_mem_map_ptr(uc_, ROM_BASE, ROM_SIZE, UC_PROT_READ | UC_PROT_EXEC, rom_bytes_);
  uc_mem_map_ptr(uc_, SRAM_BASE, memory_.sram_size, UC_PROT_ALL, sram_);
  uc_mmio_map(uc_, SRAM_BITBAND_BASE, kSramAliasSpan, &ArmCore::alias_read, this, &ArmCore::alias_write, this);
  uc_mmio_map(uc_, PERIPH_BASE, kPeriphSpan, &ArmCore::bus_read, this, &ArmCore::bus_write, this);
  uc_mmio_map(uc_, kPpbBase, kPpbSize, &ArmCore::ppb_read, this, &ArmCore::ppb_write, this);
  uc_hook h;
  uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void *>(&ArmCore::block_hook), this, 1, 0);
  uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void *>(&ArmCore::interrupt_hook), this, 1, 0);
  uc_hook_add(uc_, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void *>(&ArmCore::invalid_hook), this, 1, 0);
  uc_hook_add(uc_, &h, UC_HOOK_MEM_WRITE, reinterpret_cast<void *>(&ArmCore::ram_write_hook), this, SRAM_BASE,
              SRAM_BASE + memory_.sram_size - 1);
}

// ---- registers and memory ----------------------------------------------------

std::uint32_t ArmCore::reg(int id) {
  std::uint32_t v = 0;
  uc_reg_read(uc_, id, &v);
  return v;
}

void ArmCore::set_reg(int id, std::uint32_t v) { uc_reg_write(uc_, id, &v); }

std::uint32_t ArmCore::read32(std::uint32_t addr) {
  std::uint32_t v = 0;
  if (addr >= SRAM_BASE && addr - SRAM_BASE + 4 <= memory_.sram_size)
    std::memcpy(&v, sram_ + (addr - SRAM_BASE), 4);
  else if (addr - FLASH_BASE + 4 <= memory_.flash_size)
    std::memcpy(&v, flash_ + (addr - FLASH_BASE), 4);
  else
    uc_mem_read(uc_, addr, &v, 4);
  return v;
}

void ArmCore::write32(std::uint32_t addr, std::uint32_t v) {
  if (addr >= SRAM_BASE && addr - SRAM_BASE + 4 <= memory_.sram_size)
    std::memcpy(sram_ + (addr - SRAM_BASE), &v, 4);
  else
    uc_mem_write(uc_, addr, &v, 4);
}

// ---- reset and run control ------------------------------------------------------

void ArmCore::reset() {
  started_ = true;
  const std::uint32_t vtor = m_.bus().peek(SCB_BASE + SCB_O_VTOR);
  set_reg(UC_ARM_REG_CONTROL, 0);
  set_reg(UC_ARM_REG_MSP, read32(vtor));
  set_reg(UC_ARM_REG_PSP, 0);
  set_reg(UC_ARM_REG_PC, read32(vtor + 4) & ~1u);
}

void ArmCore::run_until(Time t) {
  if (!problem_.empty()) return;
  if (!started_) reset();
  deadline_ = t;
  in_engine_exceptions_ = true;
  while (m_.now() < deadline_ && !dead_) {
    if (sleeping_ && !sleep_until_woken()) break;
    take_exceptions();
    finish(execute(0));
    if (exit_ == Exit::kBreakpoint) break;
  }
  in_engine_exceptions_ = false;
  if (dead_ && m_.now() < deadline_) {
    // The processor is gone; the board's own events still run to the end.
    while (m_.scheduler().next() <= deadline_) m_.scheduler().advance_to(m_.scheduler().next());
  }
}

ArmCore::Exit ArmCore::execute(std::uint64_t count) {
  sleeping_ = false;
  exit_ = Exit::kNone;
  want_boundary_ = false;
  pending_cycles_ = 0;
  pending_flags_ = 0;
  prev_block_ = 0;
  const std::uint32_t pc = reg(UC_ARM_REG_PC);
  const uc_err err = uc_emu_start(uc_, pc | 1, 0xFFFFFFFE, 0, count);
  // The block that was running when the engine stopped has run, unless the
  // stop came at its very start.
  const std::uint32_t now_pc = reg(UC_ARM_REG_PC);
  if (pending_cycles_ && !(exit_ == Exit::kBoundary && now_pc == stop_block_) && exit_ != Exit::kBreakpoint) {
    m_.advance_cycles(pending_cycles_);
  }
  pending_cycles_ = 0;
  sync_masks();
  if (exit_ == Exit::kNone && (err == UC_ERR_OK || err == UC_ERR_INSN_INVALID) && went_to_sleep(now_pc)) return exit_;
  if (err != UC_ERR_OK && exit_ == Exit::kNone) {
    char text[96];
    std::snprintf(text, sizeof text, "the processor faulted at 0x%08X: %s", now_pc, uc_strerror(err));
    fault_text_ = text;
    exit_ = Exit::kFault;
  }
  return exit_;
}

// WFI and WFE end their block and the engine's run (WFE as an invalid
// instruction): the processor sleeps until an exception is pending. WFE
// goes on at once if an event was signalled since it last woke (SEV, an
// exception's entry or return), and takes that event.
bool ArmCore::went_to_sleep(std::uint32_t pc) {
  if (!(pending_flags_ & kSleep) || pc != pending_end_) return false;
  std::uint8_t code[4] = {};
  uc_mem_read(uc_, pc - 4, code, 4);
  const std::uint16_t last = code[2] | code[3] << 8, first = code[0] | code[1] << 8;
  const bool wfi = last == 0xBF30 || (first == 0xF3AF && last == 0x8003);
  const bool wfe = last == 0xBF20 || (first == 0xF3AF && last == 0x8002);
  if (!wfi && !wfe) return false;
  ExceptionEngine &e = m_.exceptions();
  if (wfe && (event_ || e.pend_event())) {
    event_ = false;
    e.clear_pend_event();
  } else {
    sleeping_ = true;
    sleeping_for_event_ = wfe;
  }
  return true;
}

// Time passes to the events until one pends an exception (which wakes the
// processor even while PRIMASK masks it), or for WFE signals an event.
// False if the run's end, or nothing at all, comes first.
bool ArmCore::sleep_until_woken() {
  ExceptionEngine &e = m_.exceptions();
  while (!e.any_pending() && !(sleeping_for_event_ && e.pend_event())) {
    const Time target = std::min(m_.scheduler().next(), deadline_);
    if (target == kNever || m_.now() >= deadline_) return false;
    m_.scheduler().advance_to(std::max(target, m_.now()));
  }
  sleeping_ = false;
  event_ = false;
  if (sleeping_for_event_) e.clear_pend_event();
  return true;
}

void ArmCore::finish(Exit exit) {
  switch (exit) {
    case Exit::kSvc: m_.exceptions().svc(); break;
    case Exit::kExceptionReturn: exception_return(reg(UC_ARM_REG_PC) | 1); break;
    case Exit::kFault: fault(fault_text_); break;
    default: break;
  }
}

void ArmCore::fault(const std::string &what) {
  m_.report(what);
  if (m_.exceptions().active(EXC_HARDFAULT)) {
    // A fault in the fault handler: the processor locks up.
    m_.note_stop("lockup");
    dead_ = true;
    return;
  }
  m_.exceptions().pend(EXC_HARDFAULT);
}

void ArmCore::sync_masks() {
  ExceptionEngine &e = m_.exceptions();
  e.set_primask(reg(UC_ARM_REG_PRIMASK));
  e.set_basepri(reg(UC_ARM_REG_BASEPRI));
}

// ---- exceptions -------------------------------------------------------------------

void ArmCore::take_exceptions() {
  ExceptionEngine &e = m_.exceptions();
  while (e.can_preempt()) {
    const unsigned n = e.acknowledge();
    if (n == ExceptionEngine::kNone) break;
    enter(n);
  }
  returned_ = false;
}

void ArmCore::enter(unsigned n) {
  forget_loop();
  event_ = true;
  if (kernel_) kernel_->exception_entered(m_.now(), n, returned_);
  returned_ = false;
  // The registers in one call each way (each call into the engine costs).
  enum { kControl, kXpsr, kMsp, kPsp, kR0, kR1, kR2, kR3, kR12, kLr, kPc, kCount };
  static constexpr int kRead[kCount] = {UC_ARM_REG_CONTROL, UC_ARM_REG_XPSR, UC_ARM_REG_MSP, UC_ARM_REG_PSP,
                                        UC_ARM_REG_R0,      UC_ARM_REG_R1,   UC_ARM_REG_R2,  UC_ARM_REG_R3,
                                        UC_ARM_REG_R12,     UC_ARM_REG_LR,   UC_ARM_REG_PC};
  std::uint32_t r[kCount];
  read_registers(uc_, kRead, r);
  const std::uint32_t control = r[kControl], xpsr = r[kXpsr];
  const bool thread = (xpsr & 0x1FF) == 0;
  const bool psp = thread && (control & kControlSpsel);
  const bool fp = control & kControlFpca;
  const std::uint32_t sp = psp ? r[kPsp] : r[kMsp];
  std::uint32_t frame = sp - (fp ? kFpFrame : kBasicFrame);
  const bool aligned = frame & 4;
  frame &= ~7u;
  const std::uint32_t basic[8] = {r[kR0],  r[kR1], r[kR2],       r[kR3],
                                  r[kR12], r[kLr], r[kPc] & ~1u, (xpsr & ~kXpsrAligned) | (aligned ? kXpsrAligned : 0)};
  for (unsigned i = 0; i < 8; ++i) write32(frame + 4 * i, basic[i]);
  if (fp) {
    std::uint32_t extended[17];  // S0-S15, FPSCR
    read_registers(uc_, kFrameFpRegs, extended);
    for (unsigned i = 0; i < 17; ++i) write32(frame + 0x20 + 4 * i, extended[i]);
  }
  // The engine swaps the stack pointers when IPSR changes and clears FPCA
  // when CONTROL is written: IPSR first, then CONTROL, then both pointers.
  const std::uint32_t vtor = m_.bus().peek(SCB_BASE + SCB_O_VTOR) & SCB_VTOR_TBLOFF_M;
  static constexpr int kWrite[] = {UC_ARM_REG_IPSR, UC_ARM_REG_CONTROL, UC_ARM_REG_MSP,
                                   UC_ARM_REG_PSP,  UC_ARM_REG_LR,      UC_ARM_REG_PC};
  const std::uint32_t w[] = {
      n,
      control & ~(kControlSpsel | kControlFpca),
      psp ? r[kMsp] : frame,
      psp ? frame : r[kPsp],
      0xFFFFFFE1u | (fp ? 0 : kExcReturnBasic) | (thread ? kExcReturnThread : 0) | (psp ? kExcReturnPsp : 0),
      read32(vtor + 4 * n) & ~1u};
  write_registers(uc_, kWrite, w);
  m_.advance_cycles(kEntryCycles + (fp ? kFpFrameCycles : 0));
}

void ArmCore::exception_return(std::uint32_t exc_return) {
  forget_loop();
  event_ = true;
  ExceptionEngine &e = m_.exceptions();
  if (kernel_) kernel_->exception_returned(m_.now(), e.ipsr());
  returned_ = true;
  e.exception_return(e.ipsr());
  const bool psp = exc_return & kExcReturnPsp;
  const bool thread = exc_return & kExcReturnThread;
  const bool fp = !(exc_return & kExcReturnBasic);
  static constexpr int kStacks[] = {UC_ARM_REG_MSP, UC_ARM_REG_PSP};
  std::uint32_t stacks[2];
  read_registers(uc_, kStacks, stacks);
  const std::uint32_t frame = psp ? stacks[1] : stacks[0];
  std::uint32_t words[8];
  for (unsigned i = 0; i < 8; ++i) words[i] = read32(frame + 4 * i);
  std::uint32_t sp = frame + (fp ? kFpFrame : kBasicFrame);
  if (words[7] & kXpsrAligned) sp |= 4;
  if (fp) {
    std::uint32_t extended[17];  // S0-S15, FPSCR
    for (unsigned i = 0; i < 17; ++i) extended[i] = read32(frame + 0x20 + 4 * i);
    write_registers(uc_, kFrameFpRegs, extended);
    fp_stale_ = true;
  }
  const std::uint32_t control = reg(UC_ARM_REG_CONTROL);
  static constexpr int kWrite[] = {UC_ARM_REG_IPSR, UC_ARM_REG_CONTROL, UC_ARM_REG_MSP,        UC_ARM_REG_PSP,
                                   UC_ARM_REG_R0,   UC_ARM_REG_R1,      UC_ARM_REG_R2,         UC_ARM_REG_R3,
                                   UC_ARM_REG_R12,  UC_ARM_REG_LR,      UC_ARM_REG_XPSR_NZCVQ, UC_ARM_REG_PC};
  const std::uint32_t w[] = {
      thread ? 0 : words[7] & 0x1FF,
      (control & ~(kControlSpsel | kControlFpca)) | (thread && psp ? kControlSpsel : 0) | (fp ? kControlFpca : 0),
      psp ? stacks[0] : sp,
      psp ? sp : stacks[1],
      words[0],
      words[1],
      words[2],
      words[3],
      words[4],
      words[5],
      words[7],
      words[6] & ~1u};
  write_registers(uc_, kWrite, w);
  m_.advance_cycles(kReturnCycles + (fp ? kFpFrameCycles : 0));
}

// ---- the engine's hooks ---------------------------------------------------------

ArmCore::BlockInfo &ArmCore::block_info(std::uint32_t addr, std::uint32_t size) {
  BlockInfo *info = &other_block_;
  const std::uint8_t *code = nullptr;
  if (addr - FLASH_BASE < memory_.flash_size) {
    info = &flash_blocks_[(addr - FLASH_BASE) / 2];
    code = flash_ + (addr - FLASH_BASE);
  } else if (addr - ROM_BASE < ROM_SIZE) {
    info = &rom_blocks_[(addr - ROM_BASE) / 2];
    code = rom_bytes_ + (addr - ROM_BASE);
  }
  if (info->size == size && info != &other_block_) return *info;
  *info = BlockInfo{static_cast<std::uint16_t>(size), 0, 0};
  std::vector<std::uint8_t> bytes(size);
  if (!code) {
    uc_mem_read(uc_, addr, bytes.data(), size);
    code = bytes.data();
  }
  for (std::uint32_t at = 0; at + 2 <= size;) {
    const std::uint16_t first = code[at] | code[at + 1] << 8;
    info->cycles += instruction_cycles(first);
    if ((first & 0xFFE0) == 0xB660 || (first & 0xFFF0) == 0xF380) info->flags |= kMasks;  // CPS, MSR
    if (size == 2 && first == 0xE7FE) info->flags |= kSelfLoop;
    const std::uint16_t second = is_32bit(first) && at + 4 <= size ? code[at + 2] | code[at + 3] << 8 : 0;
    if (first == 0xBF30 || first == 0xBF20 || (first == 0xF3AF && (second == 0x8003 || second == 0x8002)))
      info->flags |= kSleep;                                                              // WFI, WFE
    if (first == 0xBF40 || (first == 0xF3AF && second == 0x8004)) info->flags |= kEvent;  // SEV
    if (is_32bit(first) && (first & 0xEC00) == 0xEC00) info->flags |= kFloat;             // coprocessor space
    at += is_32bit(first) ? 4 : 2;
  }
  return *info;
}

void ArmCore::block_hook(uc_struct *, std::uint64_t addr, std::uint32_t size, void *self) {
  static_cast<ArmCore *>(self)->on_block(static_cast<std::uint32_t>(addr), size);
}

void ArmCore::on_block(std::uint32_t addr, std::uint32_t size) {
  // The block before this one has run: its cycles pass now, one more for
  // a taken branch at its end (the pipeline refills). (None in a step.)
  if (pending_cycles_) {
    if (addr != pending_end_) ++pending_cycles_;
    instructions_ += pending_cycles_;
    m_.advance_cycles(pending_cycles_);
    pending_cycles_ = 0;
  }
  if (kernel_ && kernel_->marked(addr)) kernel_block(addr);
  // A debugger's step runs one instruction and does its own accounting.
  if (stepping_) return;
  if (check_masks_) {
    check_masks_ = false;
    sync_masks();
  }
  const BlockInfo &info = block_info(addr, size);
  if (info.flags & kFloat || size == 0) fp_stale_ = true;
  if (info.flags & kSelfLoop && last_stop_reported_ != addr) {
    last_stop_reported_ = addr;
    const std::string where = image_.function_at(addr);
    m_.note_stop(where.empty() ? "a loop at its own address" : where);
  }
  if (addr <= prev_block_ || addr == loop_head_) watch_loop(addr);
  prev_block_ = addr;
  if (m_.now() >= deadline_ || want_boundary_ || m_.exceptions().can_preempt() ||
      (stop_requested_ && (*stop_requested_)())) {
    // An exception to take at this boundary is entered here: the engine
    // goes on at the handler instead of returning (each return and start
    // of the engine costs more than the handler's first blocks). The PC
    // the engine holds in a block hook may be a chained block's: the
    // block about to run is where the frame returns to.
    if (in_engine_exceptions_ && m_.now() < deadline_) {
      sync_masks();
      if (m_.exceptions().can_preempt()) {
        set_reg(UC_ARM_REG_PC, addr | 1);
        take_exceptions();
        restart_in_engine();
        return;
      }
    }
    exit_ = Exit::kBoundary;
    stop_block_ = addr;
    uc_emu_stop(uc_);
    return;
  }
  if (!breakpoints_.empty()) {
    // A block that holds a breakpoint does not run as a block: the run
    // stops before it and steps to the breakpoint (see resume).
    const auto bp = breakpoints_.lower_bound(addr);
    if (bp != breakpoints_.end() && *bp < addr + size) {
      exit_ = Exit::kBreakpoint;
      stop_block_ = addr;
      uc_emu_stop(uc_);
      return;
    }
  }
  pending_cycles_ = info.cycles;
  pending_end_ = addr + size;
  pending_flags_ = info.flags;
  if (info.flags & kEvent) event_ = true;
  if (info.flags & kMasks) check_masks_ = true;
  if (loop_state_) ++loop_blocks_;
}

void ArmCore::kernel_block(std::uint32_t addr) {
  static constexpr int kRegs[] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,
                                  UC_ARM_REG_R3, UC_ARM_REG_SP, UC_ARM_REG_LR};
  std::uint32_t r[6];
  read_registers(uc_, kRegs, r);
  // A pass of a loop that calls the kernel is never skipped: each call is
  // reported. (Skipping is exact, so the run is the same either way.)
  if (kernel_->block(m_.now(), addr, {r[0], r[1], r[2], r[3], r[4], r[5]})) ++changes_;
}

void ArmCore::watch_kernel(ArmKernelSource &source) { kernel_ = &source; }

// An SVC or an exception return, met in the engine: what the run loop does
// once the engine has returned, done without returning, unless the run is
// over.
void ArmCore::finish_in_engine() {
  if (pending_cycles_) m_.advance_cycles(pending_cycles_);
  pending_cycles_ = 0;
  sync_masks();
  finish(exit_);
  exit_ = Exit::kNone;
  if (dead_ || m_.now() >= deadline_) {
    uc_emu_stop(uc_);
    return;
  }
  take_exceptions();
  restart_in_engine();
}

// The engine goes on at the PC just written, as a new pass of execute().
// Written from a hook, the PC's bit 0 keeps the core in Thumb state.
void ArmCore::restart_in_engine() {
  set_reg(UC_ARM_REG_PC, reg(UC_ARM_REG_PC) | 1);
  exit_ = Exit::kNone;
  want_boundary_ = false;
  pending_cycles_ = 0;
  pending_flags_ = 0;
  prev_block_ = 0;
}

// A loop whose pass comes back to its head with every register as it was,
// no memory changed and the same values read from the devices cannot do
// anything else until an event changes what it reads: time jumps to the
// next event, in whole passes. Heads are taken at backward branches; a head
// that did not repeat is looked at again after a growing number of visits,
// so that busy code pays little.
void ArmCore::watch_loop(std::uint32_t addr) {
  if (loop_state_ && addr != loop_head_) {
    if (loop_blocks_ <= kLoopMaxBlocks) return;  // inside the pass of the loop being watched
    forget_loop();
  }
  if (loop_state_ == 0) {
    // A loop of one block entered again (not from itself) is watched at
    // once: skipping such a loop is running it, the pass's one boundary
    // being its head, so how often it is watched changes nothing else.
    if (addr == loop_head_ && loop_single_ && prev_block_ != addr) loop_backoff_ = 0, loop_backoff_next_ = 1;
    if (addr == loop_head_ && loop_backoff_ > 0) {
      --loop_backoff_;
      return;
    }
    if (addr != loop_head_) loop_backoff_next_ = 1;
    loop_head_ = addr;
  }
  // Cheap tests first: a pass that changed memory or a core register is
  // not looked at further.
  const bool watched = loop_state_ > 0;
  std::array<std::uint32_t, kLoopRegCount> regs;
  bool same = watched && changes_ == loop_changes_ && loop_blocks_ <= kLoopMaxBlocks;
  if (same || !watched) {
    read_registers(uc_, kLoopCoreRegs, regs.data());
    same = same && std::equal(regs.begin(), regs.begin() + kLoopCoreRegCount, loop_regs_.begin());
  }
  if (same || !watched) {
    if (fp_stale_) {
      read_registers(uc_, kLoopFpRegs, fp_regs_.data());
      fp_stale_ = false;
    }
    std::copy(fp_regs_.begin(), fp_regs_.end(), regs.begin() + kLoopCoreRegCount);
    same = same && regs == loop_regs_;
  }
  const Time now = m_.now();
  const bool entered_again = loop_single_ && prev_block_ != addr;
  if (watched) loop_single_ = loop_blocks_ == 1 && prev_block_ == addr;
  if (!same) {
    if (loop_state_ > 0) {
      // Not a loop that changes nothing: look at this head again later
      // (a one-block loop entered again: at once, as above).
      loop_backoff_ = entered_again ? 0 : loop_backoff_next_;
      loop_backoff_next_ = entered_again ? 1 : std::min(loop_backoff_next_ * 2, kLoopMaxBackoff);
      loop_state_ = 0;
      return;
    }
    loop_state_ = 1;
  } else if (loop_state_ == 1 || read_hash_ != loop_hash_) {
    // One pass changed nothing; the next one must read the same again.
    loop_state_ = 2;
    loop_period_ = now - loop_time_;
    loop_hash_ = read_hash_;
  } else if (loop_period_ > 0 && !m_.exceptions().can_preempt()) {
    // (An exception pended in the pass's last block is taken here first.)
    skip_loop(now, device_reads_ != loop_device_reads_);
  }
  loop_regs_ = regs;
  loop_changes_ = changes_;
  loop_device_reads_ = device_reads_;
  loop_time_ = now;
  read_hash_ = 0;
  loop_blocks_ = 0;
}

// Time jumps to the next event, to the first head of a pass at or after it.
// A pass that read no device cannot see what the events change (the SRAM is
// the core's), only the exceptions they pend: while the event after that
// one comes after the pass that would follow, time jumps on to it without
// running that pass, as running it would have done.
void ArmCore::skip_loop(Time now, bool reads_devices) {
  for (Time head = now;;) {
    const Time target = std::min(m_.scheduler().next(), deadline_);
    if (target <= head || target == kNever) return;
    head += (target - head + loop_period_ - 1) / loop_period_ * loop_period_;
    m_.scheduler().advance_to(head);
    if (reads_devices || m_.now() >= deadline_ || m_.exceptions().can_preempt() ||
        (stop_requested_ && (*stop_requested_)()))
      return;
    if (std::min(m_.scheduler().next(), deadline_) < head + loop_period_) return;  // the next pass sees it
  }
}

void ArmCore::interrupt_hook(uc_struct *uc, std::uint32_t intno, void *self) {
  auto *core = static_cast<ArmCore *>(self);
  char text[96];
  switch (intno) {
    case kIntSvc:
    case kIntExceptionExit:
      core->exit_ = intno == kIntSvc ? Exit::kSvc : Exit::kExceptionReturn;
      if (core->in_engine_exceptions_) return core->finish_in_engine();
      break;
    default:
      std::snprintf(text, sizeof text, "%s at 0x%08X",
                    intno == kIntUndefined                                 ? "undefined instruction"
                    : intno == kIntBkpt                                    ? "breakpoint instruction"
                    : intno == kIntDataAbort || intno == kIntPrefetchAbort ? "memory fault"
                                                                           : "processor exception",
                    core->reg(UC_ARM_REG_PC));
      core->fault_text_ = text;
      core->exit_ = Exit::kFault;
      break;
  }
  uc_emu_stop(uc);
}

bool ArmCore::invalid_hook(uc_struct *, int type, std::uint64_t addr, int, std::int64_t, void *self) {
  auto *core = static_cast<ArmCore *>(self);
  const bool write = type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT;
  const bool fetch = type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT;
  char text[96];
  std::snprintf(text, sizeof text, "bus fault on %s of 0x%08X: %s",
                fetch   ? "fetch"
                : write ? "write"
                        : "read",
                static_cast<std::uint32_t>(addr), type == UC_MEM_WRITE_PROT ? "read-only memory" : "nothing answers");
  core->fault_text_ = text;
  core->exit_ = Exit::kFault;
  return false;
}

void ArmCore::ram_write_hook(uc_struct *, int, std::uint64_t addr, int size, std::int64_t value, void *self) {
  auto *core = static_cast<ArmCore *>(self);
  std::uint64_t old = 0;
  std::memcpy(&old, core->sram_ + (addr - SRAM_BASE), size);
  const std::uint64_t mask = size >= 8 ? ~0ull : (1ull << (8 * size)) - 1;
  if ((old ^ static_cast<std::uint64_t>(value)) & mask) ++core->changes_;
}

std::uint64_t ArmCore::mmio_read(std::uint32_t addr, unsigned size) {
  ++device_reads_;
  const std::uint32_t v = m_.timed_read(addr, size);
  read_hash_ = (read_hash_ ^ (static_cast<std::uint64_t>(addr) << 32 | v)) * 0x100000001B3ull;
  if (m_.now() >= deadline_ || m_.exceptions().can_preempt()) want_boundary_ = true;
  return v;
}

void ArmCore::mmio_write(std::uint32_t addr, std::uint32_t value, unsigned size) {
  ++changes_;
  m_.timed_write(addr, value, size);
  if (m_.now() >= deadline_ || m_.exceptions().can_preempt()) want_boundary_ = true;
}

std::uint64_t ArmCore::bus_read(uc_struct *, std::uint64_t offset, unsigned size, void *self) {
  return static_cast<ArmCore *>(self)->mmio_read(PERIPH_BASE + static_cast<std::uint32_t>(offset), size);
}
void ArmCore::bus_write(uc_struct *, std::uint64_t offset, unsigned size, std::uint64_t value, void *self) {
  static_cast<ArmCore *>(self)->mmio_write(PERIPH_BASE + static_cast<std::uint32_t>(offset),
                                           static_cast<std::uint32_t>(value), size);
}
std::uint64_t ArmCore::ppb_read(uc_struct *, std::uint64_t offset, unsigned size, void *self) {
  return static_cast<ArmCore *>(self)->mmio_read(kPpbBase + static_cast<std::uint32_t>(offset), size);
}
void ArmCore::ppb_write(uc_struct *, std::uint64_t offset, unsigned size, std::uint64_t value, void *self) {
  static_cast<ArmCore *>(self)->mmio_write(kPpbBase + static_cast<std::uint32_t>(offset),
                                           static_cast<std::uint32_t>(value), size);
}

// The SRAM bit-band alias: one word per bit of the first megabyte of SRAM.
std::uint64_t ArmCore::alias_read(uc_struct *, std::uint64_t offset, unsigned, void *self) {
  auto *core = static_cast<ArmCore *>(self);
  const std::uint32_t byte = static_cast<std::uint32_t>(offset / 32), bit = (offset / 4) % 8;
  if (byte >= core->memory_.sram_size) {
    core->fault_text_ = "bus fault on read of the bit-band alias beyond SRAM";
    core->want_boundary_ = true;
    core->m_.report(core->fault_text_);
    core->m_.exceptions().pend(EXC_HARDFAULT);
    return 0;
  }
  return (core->sram_[byte] >> bit) & 1;
}

void ArmCore::alias_write(uc_struct *, std::uint64_t offset, unsigned, std::uint64_t value, void *self) {
  auto *core = static_cast<ArmCore *>(self);
  const std::uint32_t byte = static_cast<std::uint32_t>(offset / 32), bit = (offset / 4) % 8;
  if (byte >= core->memory_.sram_size) {
    core->want_boundary_ = true;
    core->m_.report("bus fault on write of the bit-band alias beyond SRAM");
    core->m_.exceptions().pend(EXC_HARDFAULT);
    return;
  }
  const std::uint8_t old = core->sram_[byte];
  core->sram_[byte] = static_cast<std::uint8_t>((old & ~(1u << bit)) | ((value & 1) << bit));
  if (core->sram_[byte] != old) ++core->changes_;
}

// ---- the debugger's view ----------------------------------------------------------

namespace {
constexpr int kDebugRegs[] = {
    UC_ARM_REG_R0,  UC_ARM_REG_R1,      UC_ARM_REG_R2,      UC_ARM_REG_R3,        UC_ARM_REG_R4,     UC_ARM_REG_R5,
    UC_ARM_REG_R6,  UC_ARM_REG_R7,      UC_ARM_REG_R8,      UC_ARM_REG_R9,        UC_ARM_REG_R10,    UC_ARM_REG_R11,
    UC_ARM_REG_R12, UC_ARM_REG_SP,      UC_ARM_REG_LR,      UC_ARM_REG_PC,        UC_ARM_REG_XPSR,   UC_ARM_REG_MSP,
    UC_ARM_REG_PSP, UC_ARM_REG_PRIMASK, UC_ARM_REG_BASEPRI, UC_ARM_REG_FAULTMASK, UC_ARM_REG_CONTROL};
constexpr unsigned kDebugRegCount = sizeof kDebugRegs / sizeof kDebugRegs[0];
int debug_reg(unsigned n) {
  if (n < kDebugRegCount) return kDebugRegs[n];
  if (n < kDebugRegCount + 32) return UC_ARM_REG_S0 + static_cast<int>(n - kDebugRegCount);
  if (n == kDebugRegCount + 32) return UC_ARM_REG_FPSCR;
  return -1;
}
}  // namespace

std::uint32_t ArmCore::read_register(unsigned n) {
  if (!started_) reset();
  const int id = debug_reg(n);
  return id < 0 ? 0 : reg(id);
}

void ArmCore::write_register(unsigned n, std::uint32_t value) {
  if (!started_) reset();
  const int id = debug_reg(n);
  if (id < 0) return;
  if (id == UC_ARM_REG_PC) value &= ~1u;
  set_reg(id, value);
  fp_stale_ = true;
  if (id == UC_ARM_REG_PRIMASK || id == UC_ARM_REG_BASEPRI) sync_masks();
}

bool ArmCore::read_memory(std::uint32_t addr, std::uint8_t *out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t a = addr + static_cast<std::uint32_t>(i);
    if (a - PERIPH_BASE < kPeriphSpan || a - kPpbBase < kPpbSize) {
      // A device register, read as a debugger does: no side effect, no fault.
      out[i] = static_cast<std::uint8_t>(m_.bus().peek(a & ~3u) >> (8 * (a & 3)));
    } else if (a - SRAM_BITBAND_BASE < kSramAliasSpan) {
      const std::uint32_t byte = (a - SRAM_BITBAND_BASE) / 32;
      out[i] = (a & 3) == 0 && byte < memory_.sram_size ? (sram_[byte] >> (((a - SRAM_BITBAND_BASE) / 4) % 8)) & 1 : 0;
    } else if (uc_mem_read(uc_, a, out + i, 1) != UC_ERR_OK) {
      return false;
    }
  }
  return true;
}

bool ArmCore::write_memory(std::uint32_t addr, const std::uint8_t *in, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t a = addr + static_cast<std::uint32_t>(i);
    std::uint8_t *dest = nullptr;
    if (a - FLASH_BASE < memory_.flash_size)
      dest = flash_ + (a - FLASH_BASE);
    else if (a - SRAM_BASE < memory_.sram_size)
      dest = sram_ + (a - SRAM_BASE);
    else if (a - ROM_BASE < ROM_SIZE)
      dest = rom_bytes_ + (a - ROM_BASE);
    if (!dest) return false;
    *dest = in[i];
  }
  // Code may have changed: the engine translates it again.
  if (addr - FLASH_BASE < memory_.flash_size || addr - ROM_BASE < ROM_SIZE) {
    uc_ctl_remove_cache(uc_, addr, addr + n);
    std::fill(flash_blocks_.begin(), flash_blocks_.end(), BlockInfo{});
    std::fill(rom_blocks_.begin(), rom_blocks_.end(), BlockInfo{});
  }
  return true;
}

// Breakpoints are looked for in the block hook, not with the engine's
// per-instruction hooks: with one of those installed the engine runs the
// same code with different interrupt timing, and a breakpoint would change
// what the board does.
void ArmCore::set_breakpoint(std::uint32_t addr, bool on) {
  addr &= ~1u;
  if (on)
    breakpoints_.insert(addr);
  else
    breakpoints_.erase(addr);
}

// The engine counts instructions only in blocks translated while a count
// was asked for; blocks translated for a run would carry a step on to
// their end. A step therefore starts on freshly translated code, and the
// next run drops that code again for the fast blocks.
void ArmCore::translate_for_steps(bool on) {
  if (translated_for_steps_ == on) return;
  uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0));
  translated_for_steps_ = on;
}

// One instruction, as a halting debug step does on the chip: an exception
// that can be taken at the boundary before it or after it is taken, and
// the step ends on the first instruction of its handler. Time moves by the
// instruction's cost (and the exception entry's), not by its block's.
StopReply ArmCore::step() {
  if (!started_) reset();
  if (dead_) return {StopReply::kHalted};
  if (m_.now() >= end_) return {StopReply::kEnded};
  deadline_ = kNever;
  // The debugger may have changed what a watched loop reads.
  forget_loop();
  if (m_.exceptions().can_preempt()) {
    // Made takeable while stopped (a debugger wrote a mask, say).
    take_exceptions();
    return {dead_ ? StopReply::kHalted : StopReply::kStep};
  }
  translate_for_steps(true);
  const std::uint32_t pc = reg(UC_ARM_REG_PC);
  std::uint16_t first = 0;
  uc_mem_read(uc_, pc, &first, 2);
  stepping_ = true;
  const Exit exit = execute(1);
  stepping_ = false;
  fp_stale_ = true;  // the block hook, which notes floating-point blocks, stayed out
  if (exit != Exit::kFault) {
    std::uint32_t cost = instruction_cycles(first);
    // A taken branch refills the pipeline, as at the end of a block.
    if (exit != Exit::kSvc && exit != Exit::kExceptionReturn && reg(UC_ARM_REG_PC) != pc + (is_32bit(first) ? 4 : 2))
      ++cost;
    instructions_ += cost;
    m_.advance_cycles(cost);
  }
  finish(exit);
  sync_masks();
  if (!dead_) take_exceptions();
  if (dead_) return {StopReply::kHalted};
  return {m_.now() >= end_ ? StopReply::kEnded : StopReply::kStep};
}

// The run stopped before a block that holds a breakpoint: its instructions
// up to the breakpoint go one by one. False when the processor left the
// block first (an exception came between two of them) or stopped for good.
bool ArmCore::step_to_breakpoint() {
  const std::uint32_t start = reg(UC_ARM_REG_PC);
  const auto next = breakpoints_.lower_bound(start);
  if (next == breakpoints_.end()) return false;
  const std::uint32_t end = *next;
  for (std::uint32_t pc = start; !breakpoints_.count(pc); pc = reg(UC_ARM_REG_PC)) {
    if (pc < start || pc > end || dead_) return false;
    if (step().kind == StopReply::kEnded) return false;
  }
  return true;
}

StopReply ArmCore::resume(const std::function<bool()> &stop_requested) {
  if (!started_) reset();
  if (dead_) return {StopReply::kHalted};
  if (m_.now() >= end_) return {StopReply::kEnded};
  forget_loop();
  StopReply reply{StopReply::kInterrupted};
  // Standing on a breakpoint, the run would stop where it is: its
  // instruction goes first, on its own.
  if (breakpoints_.count(reg(UC_ARM_REG_PC)) && (reply = step()).kind != StopReply::kStep) return reply;
  translate_for_steps(false);
  stop_requested_ = &stop_requested;
  reply.kind = StopReply::kInterrupted;
  while (!dead_ && m_.now() < end_) {
    deadline_ = end_;  // a step to a breakpoint runs without one
    take_exceptions();
    const Exit exit = execute(0);
    if (exit == Exit::kBreakpoint && step_to_breakpoint()) {
      reply.kind = StopReply::kBreakpoint;
      break;
    }
    finish(exit);
    if (stop_requested()) break;
  }
  if (dead_)
    reply.kind = StopReply::kHalted;
  else if (reply.kind != StopReply::kBreakpoint && m_.now() >= end_)
    reply.kind = StopReply::kEnded;
  stop_requested_ = nullptr;
  return reply;
}

}  // namespace sim
