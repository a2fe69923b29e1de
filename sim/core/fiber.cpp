#include "sim/fiber.h"

#include <ucontext.h>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define KX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_ASAN 1
#endif
#endif

#ifdef KX_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace sim {

struct Fiber::Impl {
  ucontext_t context{};
  std::unique_ptr<char[]> stack;
  std::size_t stack_bytes = 0;
  Entry entry = nullptr;
  void *arg = nullptr;
  // The sanitizer's view of this context's stack; for the thread's own
  // context it is learnt at the first switch away from it.
  const void *bottom = nullptr;
  std::size_t size = 0;
  void *fake_stack = nullptr;
};

namespace {
// The host thread's own context and the one running now. These describe the
// host thread, not the board, so they are process state by nature.
thread_local Fiber *t_current = nullptr;
thread_local Fiber *t_previous = nullptr;
}  // namespace

struct FiberAccess {
  static Fiber::Impl &impl(Fiber &f) { return *f.impl_; }
  static Fiber *make_thread_fiber() { return new Fiber(); }

  static void finish_switch(Fiber &self) {
#ifdef KX_ASAN
    const void *old_bottom = nullptr;
    std::size_t old_size = 0;
    __sanitizer_finish_switch_fiber(impl(self).fake_stack, &old_bottom, &old_size);
    if (t_previous && !impl(*t_previous).bottom) {
      impl(*t_previous).bottom = old_bottom;
      impl(*t_previous).size = old_size;
    }
#else
    (void)self;
#endif
  }

  static void trampoline() {
    Fiber &self = Fiber::current();
    finish_switch(self);
    impl(self).entry(impl(self).arg);
    std::fprintf(stderr, "virtual board: a host context returned from its entry function\n");
    std::abort();
  }
};

Fiber::Fiber() : impl_(std::make_unique<Impl>()) {}

Fiber::Fiber(Entry entry, void *arg, std::size_t stack_bytes) : impl_(std::make_unique<Impl>()) {
  impl_->entry = entry;
  impl_->arg = arg;
  impl_->stack_bytes = stack_bytes;
  impl_->stack = std::make_unique<char[]>(stack_bytes);
  impl_->bottom = impl_->stack.get();
  impl_->size = stack_bytes;
  getcontext(&impl_->context);
  impl_->context.uc_stack.ss_sp = impl_->stack.get();
  impl_->context.uc_stack.ss_size = stack_bytes;
  impl_->context.uc_link = nullptr;
  makecontext(&impl_->context, &FiberAccess::trampoline, 0);
}

Fiber::~Fiber() = default;

Fiber &Fiber::current() {
  if (!t_current) t_current = FiberAccess::make_thread_fiber();  // lives as long as the thread
  return *t_current;
}

void Fiber::switch_to(Fiber &next) {
  Fiber &from = current();
  if (&from == &next) return;
  t_previous = &from;
  t_current = &next;
#ifdef KX_ASAN
  __sanitizer_start_switch_fiber(&from.impl_->fake_stack, next.impl_->bottom, next.impl_->size);
#endif
  swapcontext(&from.impl_->context, &next.impl_->context);
  FiberAccess::finish_switch(from);
}

}  // namespace sim
