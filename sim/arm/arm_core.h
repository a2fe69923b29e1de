// The core that runs the exact target image: an instruction-level Cortex-M4F
// (the Unicorn engine) whose memory map ends on the machine's bus, so that
// every model, board and listener is the one the host core uses. The engine
// leaves the exception model to its user: entry, return, tail-chaining and
// the masks are done here, driven by the machine's exception engine, at
// block boundaries.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sim/arm/debug_target.h"
#include "sim/core/elf_image.h"
#include "sim/machine/machine.h"

struct uc_struct;

namespace sim {

class ArmKernelSource;

struct ArmMemory {
  std::uint32_t flash_size;  // bytes of flash at 0
  std::uint32_t sram_size;   // bytes of SRAM at 0x20000000
  std::uint32_t rom_part;    // the part's bit in the ROM routine list's part masks
};

class ArmCore : public Processor, public DebugTarget {
 public:
  // Loads the image (and the ROM image, if given) and resets the core.
  // ok() is false, with problem() saying why, if a file could not be used.
  ArmCore(Machine &machine, const ArmMemory &memory, const std::string &image, const std::string &rom_image);
  ~ArmCore() override;
  ArmCore(const ArmCore &) = delete;
  ArmCore &operator=(const ArmCore &) = delete;

  bool ok() const { return problem_.empty(); }
  const std::string &problem() const { return problem_; }
  const ElfImage &image() const { return image_; }

  void run_until(Time t) override;

  // The registers a loop's pass must leave as they were: the core's, then
  // the floating-point ones.
  static constexpr unsigned kLoopCoreRegCount = 19, kLoopRegCount = 52;

  // Cycles of the blocks executed and loops skipped (for the speed figures).
  std::uint64_t cycles() const { return instructions_; }

  // Bytes of SRAM, read as the processor would see them (no bus access).
  const std::uint8_t *sram() const { return sram_; }
  std::uint32_t sram_size() const { return memory_.sram_size; }
  const std::uint8_t *flash() const { return flash_; }
  std::uint32_t flash_size() const { return memory_.flash_size; }

  // The kernel's probes come from here on (see kernel_source.h); before
  // the run starts.
  void watch_kernel(ArmKernelSource &source);

  // ---- the debugger's view ----------------------------------------------
  std::uint32_t read_register(unsigned n) override;
  void write_register(unsigned n, std::uint32_t value) override;
  bool read_memory(std::uint32_t addr, std::uint8_t *out, std::size_t n) override;
  bool write_memory(std::uint32_t addr, const std::uint8_t *in, std::size_t n) override;
  void set_breakpoint(std::uint32_t addr, bool on) override;
  StopReply step() override;
  StopReply resume(const std::function<bool()> &stop_requested) override;
  void end_at(Time t) override { end_ = t; }
  std::uint32_t symbol(const char *name) override { return image_.symbol(name); }

 private:
  // Why the engine returned.
  enum class Exit { kNone, kBoundary, kSvc, kExceptionReturn, kFault, kBreakpoint };
  struct BlockInfo {
    std::uint16_t size = 0;
    std::uint16_t cycles = 0;
    std::uint8_t flags = 0;
  };
  static constexpr std::uint8_t kMasks = 1;     // an MSR or CPS: the masks may change
  static constexpr std::uint8_t kSelfLoop = 2;  // a branch to itself: the processor stopped
  static constexpr std::uint8_t kFloat = 4;     // a floating-point (coprocessor) instruction
  static constexpr std::uint8_t kSleep = 8;     // a WFI or WFE
  static constexpr std::uint8_t kEvent = 16;    // an SEV

  void reset();
  bool load(const ElfImage &elf, const char *what);
  void map_memory();
  bool lay_out_rom_tables();
  // One pass of the engine from the current PC until it stops.
  Exit execute(std::uint64_t count);
  // What the engine's stop asks for; false when the processor cannot go on.
  void finish(Exit exit);
  bool went_to_sleep(std::uint32_t pc);
  bool sleep_until_woken();
  void take_exceptions();
  void enter(unsigned n);
  void exception_return(std::uint32_t exc_return);
  void fault(const std::string &what);
  void sync_masks();
  void finish_in_engine();
  void restart_in_engine();
  void translate_for_steps(bool on);
  bool step_to_breakpoint();

  BlockInfo &block_info(std::uint32_t addr, std::uint32_t size);
  void on_block(std::uint32_t addr, std::uint32_t size);
  void watch_loop(std::uint32_t addr);
  void skip_loop(Time now, bool reads_devices);
  void forget_loop() { loop_state_ = 0, loop_backoff_ = 0; }

  std::uint32_t reg(int id);
  void set_reg(int id, std::uint32_t v);
  std::uint32_t read32(std::uint32_t addr);
  void write32(std::uint32_t addr, std::uint32_t v);

  static void block_hook(uc_struct *uc, std::uint64_t addr, std::uint32_t size, void *self);
  static void interrupt_hook(uc_struct *uc, std::uint32_t intno, void *self);
  static bool invalid_hook(uc_struct *uc, int type, std::uint64_t addr, int size, std::int64_t value, void *self);
  static void ram_write_hook(uc_struct *uc, int type, std::uint64_t addr, int size, std::int64_t value, void *self);
  void kernel_block(std::uint32_t addr);
  static std::uint64_t bus_read(uc_struct *uc, std::uint64_t offset, unsigned size, void *self);
  static void bus_write(uc_struct *uc, std::uint64_t offset, unsigned size, std::uint64_t value, void *self);
  static std::uint64_t ppb_read(uc_struct *uc, std::uint64_t offset, unsigned size, void *self);
  static void ppb_write(uc_struct *uc, std::uint64_t offset, unsigned size, std::uint64_t value, void *self);
  static std::uint64_t alias_read(uc_struct *uc, std::uint64_t offset, unsigned size, void *self);
  static void alias_write(uc_struct *uc, std::uint64_t offset, unsigned size, std::uint64_t value, void *self);
  std::uint64_t mmio_read(std::uint32_t addr, unsigned size);
  void mmio_write(std::uint32_t addr, std::uint32_t value, unsigned size);

  Machine &m_;
  ArmMemory memory_;
  ElfImage image_;
  ElfImage rom_;
  std::string problem_;
  uc_struct *uc_ = nullptr;
  std::uint8_t *flash_ = nullptr, *sram_ = nullptr, *rom_bytes_ = nullptr;
  std::vector<BlockInfo> flash_blocks_, rom_blocks_;  // by halfword
  BlockInfo other_block_;

  Time deadline_ = kNever;
  bool started_ = false;
  bool dead_ = false;                  // the processor cannot go on (reported)
  Exit exit_ = Exit::kNone;            // why the engine was stopped
  std::uint32_t stop_block_ = 0;       // block at whose start it stopped
  std::uint32_t pending_cycles_ = 0;   // the block that runs now, charged at the next boundary
  std::uint32_t pending_end_ = 0;      // where it falls through
  std::uint8_t pending_flags_ = 0;     // and what it holds
  bool sleeping_ = false;              // in WFI or WFE
  bool sleeping_for_event_ = false;    // in WFE
  bool event_ = false;                 // the event register WFE takes
  bool check_masks_ = false;           // the block that ran may have changed the masks
  bool want_boundary_ = false;         // an access asked for a stop at the next boundary
  bool in_engine_exceptions_ = false;  // exceptions are entered and left without leaving the engine
  std::string fault_text_;
  std::uint32_t last_stop_reported_ = ~0u;
  std::uint64_t instructions_ = 0;

  ArmKernelSource *kernel_ = nullptr;
  bool returned_ = false;  // an exception returned and nothing ran since: an entry now tail-chains

  // Debugging.
  std::set<std::uint32_t> breakpoints_;
  Time end_ = kNever;  // the run's end (end_at)
  const std::function<bool()> *stop_requested_ = nullptr;
  bool stepping_ = false;              // a step runs: the block hook stands aside
  bool translated_for_steps_ = false;  // the engine's code counts instructions (see translate_for_steps)

  // The loop being watched for a skip (see watch_loop).
  std::uint32_t prev_block_ = 0;
  std::uint32_t loop_head_ = 0;
  int loop_state_ = 0;        // 0 none, 1 first pass taken, 2 one equal pass seen
  bool loop_single_ = false;  // the head's last pass was one block
  unsigned loop_backoff_ = 0, loop_backoff_next_ = 1, loop_blocks_ = 0;
  std::uint64_t changes_ = 0;       // stores that changed memory, accesses that write a device
  std::uint64_t read_hash_ = 0;     // of the device reads since the head
  std::uint64_t device_reads_ = 0;  // accesses that read a device
  std::uint64_t loop_changes_ = 0, loop_hash_ = 0, loop_device_reads_ = 0;
  Time loop_time_ = 0, loop_period_ = 0;
  std::array<std::uint32_t, kLoopRegCount> loop_regs_{};
  // The floating-point registers as last read; stale once a floating-point
  // instruction may have run since.
  std::array<std::uint32_t, kLoopRegCount - kLoopCoreRegCount> fp_regs_{};
  bool fp_stale_ = true;
};

}  // namespace sim
