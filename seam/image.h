// The contract between an image and whatever runs it: the chip at reset, or
// the virtual board's runner.
//
// - The vector table is the array of entries `g_pfnVectors`, placed at
//   flash address 0 on the target. Entry 0 is the initial stack pointer,
//   entry 1 the reset handler; the runner starts a host image there too.
// - On the host the image's `main` is renamed `kx_image_main` at compile
//   time, so that the runner owns the process's `main`.
// - A host image also carries the list of the on-chip ROM's routines,
//   `kx_rom_routines`, which the runner hands to the board's ROM model.
#pragma once

#include <stdint.h>

namespace seam {

// A table entry: a handler address, or in entry 0 the initial stack pointer.
union VectorEntry {
  void (*handler)(void);
  uint32_t *stack_top;
};
static_assert(sizeof(VectorEntry) == sizeof(void (*)(void)));

// Parts whose ROM holds a routine (RomRoutine::parts).
constexpr uint32_t kRomKx5810 = 1u << 0;
constexpr uint32_t kRomKx4420 = 1u << 1;

// One routine of the on-chip ROM: its slot in the group table whose pointer
// word is at group_word, and the code that answers the call.
struct RomRoutine {
  uint32_t group_word;
  uint32_t slot;  // byte offset in the group's table
  void *entry;
  const char *name;
  uint32_t parts;
};

}  // namespace seam

#ifdef KX_HOST
extern "C" {
extern const seam::RomRoutine kx_rom_routines[];
extern const unsigned kx_rom_routine_count;
}
#endif
