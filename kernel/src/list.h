// Intrusive circular doubly-linked lists.
//
// A Link lives inside the object it chains (task, timer). Two kinds of list
// are built from it:
//   - a list with a sentinel head (a Link of its own): waiting lists of the
//     queues and the delta-ordered delay lists;
//   - a ring reached through a head pointer that is null when empty: the ready
//     lists, one word per priority.
// A Link whose next is null is on no list. Every list is touched only under
// the kernel mask (a critical section, or a handler running masked).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kernel/types.h"

namespace kx {

struct Link {
  Link *next;
  Link *prev;
};

// A link in a delay list: delta is the number of ticks after the previous
// entry (after "now" for the first entry), so the tick only decrements the
// first entry and the tick counter may wrap freely.
struct DeltaLink {
  Link link;
  TickType_t delta;
};

inline void list_init(Link &head) { head.next = head.prev = &head; }
inline bool list_empty(const Link &head) { return head.next == &head; }
inline bool linked(const Link &l) { return l.next != nullptr; }

[[gnu::always_inline]] inline void insert_before(Link *pos, Link *item) {
  item->next = pos;
  item->prev = pos->prev;
  pos->prev->next = item;
  pos->prev = item;
}

[[gnu::always_inline]] inline void unlink(Link *item) {
  item->prev->next = item->next;
  item->next->prev = item->prev;
  item->next = nullptr;
}

// Delta lists. `head` is the sentinel; entries are DeltaLinks.
inline DeltaLink *as_delta(Link *l) { return reinterpret_cast<DeltaLink *>(l); }

// Places item `ticks` (> 0) after now; after any entry due at the same tick.
inline void delta_insert(Link &head, DeltaLink *item, TickType_t ticks) {
  Link *pos = head.next;
  while (pos != &head && as_delta(pos)->delta <= ticks) {
    ticks -= as_delta(pos)->delta;
    pos = pos->next;
  }
  item->delta = ticks;
  insert_before(pos, &item->link);
  if (pos != &head) as_delta(pos)->delta -= ticks;
}

// Removes item; the entry after it keeps its absolute due time.
[[gnu::always_inline]] inline void delta_remove(Link &head, DeltaLink *item) {
  Link *after = item->link.next;
  if (after != &head) as_delta(after)->delta += item->delta;
  unlink(&item->link);
}

}  // namespace kx
