// The kernel heap: best fit from a list of free blocks ordered by size.
// Freed blocks go back to the list as they are; neighbours are not merged.
//
// Each block starts with an 8-byte header (offset of the next free block,
// block size) and every block size is a multiple of 8, header included.
// Offsets instead of pointers keep the header at 8 bytes on every platform.
#include <stdint.h>

#include "kernel/heap.h"
#include "kernel/port_contract.h"

extern "C" {
// The linker script places this section first in RAM.
[[gnu::section(".bss.ucHeap"), gnu::aligned(8)]] uint8_t ucHeap[configTOTAL_HEAP_SIZE];
}

namespace {

struct Block {
  uint32_t next;  // offset in ucHeap of the next free block, kEnd at the end
  uint32_t size;  // bytes, header included
};
static_assert(sizeof(Block) == 8);

constexpr uint32_t kAlign = 8;
constexpr uint32_t kEnd = 0xFFFFFFFFu;
// The heap array is aligned, but its last kAlign bytes stay unused so that
// the usable size is the same whatever the array's alignment.
constexpr uint32_t kUsable = configTOTAL_HEAP_SIZE - kAlign;
// A split leaves a free remainder only if it can hold more than a header.
constexpr uint32_t kMinBlock = 2 * sizeof(Block);

uint32_t xFreeListHead;  // offset of the smallest free block, or kEnd
bool xHeapReady;
size_t xFreeBytesRemaining = kUsable;

inline Block *at(uint32_t off) { return reinterpret_cast<Block *>(ucHeap + off); }

void insert_free(uint32_t off) {
  const uint32_t size = at(off)->size;
  uint32_t *link = &xFreeListHead;
  while (*link != kEnd && at(*link)->size < size) link = &at(*link)->next;
  at(off)->next = *link;
  *link = off;
}

}  // namespace

extern "C" {

void *pvPortMalloc(size_t xWantedSize) {
  if (xWantedSize == 0 || xWantedSize > kUsable) return nullptr;
  const uint32_t wanted = (static_cast<uint32_t>(xWantedSize) + sizeof(Block) + kAlign - 1) & ~(kAlign - 1);
  void *result = nullptr;
  kx_port_enter_kernel();
  if (!xHeapReady) {
    at(0)->size = kUsable;
    at(0)->next = kEnd;
    xFreeListHead = 0;
    xHeapReady = true;
  }
  if (wanted <= xFreeBytesRemaining) {
    // The list is ordered by size: the first block that fits fits best.
    uint32_t *link = &xFreeListHead;
    while (*link != kEnd && at(*link)->size < wanted) link = &at(*link)->next;
    if (*link != kEnd) {
      const uint32_t off = *link;
      Block *b = at(off);
      *link = b->next;
      if (b->size - wanted > kMinBlock) {
        const uint32_t rest = off + wanted;
        at(rest)->size = b->size - wanted;
        b->size = wanted;
        insert_free(rest);
      }
      xFreeBytesRemaining -= b->size;
      result = b + 1;
    }
  }
  kx_port_exit_kernel();
  return result;
}

void vPortFree(void *pv) {
  if (pv == nullptr) return;
  const uint32_t off = static_cast<uint32_t>(static_cast<uint8_t *>(pv) - ucHeap) - sizeof(Block);
  kx_port_enter_kernel();
  xFreeBytesRemaining += at(off)->size;
  insert_free(off);
  kx_port_exit_kernel();
}

size_t xPortGetFreeHeapSize(void) { return xFreeBytesRemaining; }

}  // extern "C"
