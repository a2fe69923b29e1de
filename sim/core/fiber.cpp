#include "seam/fiber.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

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

namespace seam {

#if defined(__x86_64__)
// Saves the callee-saved registers and the floating-point control words on
// the running stack, stores the stack pointer in *from and resumes the
// context whose stack pointer is to. A library context switch would also
// save the signal mask with a system call at every switch.
extern "C" void kx_fiber_switch(void **from, void *to);
__asm__(
    ".text\n"
    ".globl kx_fiber_switch\n"
    ".type kx_fiber_switch,@function\n"
    "kx_fiber_switch:\n"
    "  pushq %rbp\n"
    "  pushq %rbx\n"
    "  pushq %r12\n"
    "  pushq %r13\n"
    "  pushq %r14\n"
    "  pushq %r15\n"
    "  subq $16, %rsp\n"
    "  stmxcsr 8(%rsp)\n"
    "  fnstcw (%rsp)\n"
    "  movq %rsp, (%rdi)\n"
    "  movq %rsi, %rsp\n"
    "  fldcw (%rsp)\n"
    "  ldmxcsr 8(%rsp)\n"
    "  addq $16, %rsp\n"
    "  popq %r15\n"
    "  popq %r14\n"
    "  popq %r13\n"
    "  popq %r12\n"
    "  popq %rbx\n"
    "  popq %rbp\n"
    "  ret\n"
    ".size kx_fiber_switch,.-kx_fiber_switch\n");
#define KX_FIBER_ASM 1
#else
#include <ucontext.h>
#endif

struct Fiber::Impl {
#ifdef KX_FIBER_ASM
  void *sp = nullptr;
#else
  ucontext_t context{};
#endif
  std::unique_ptr<char[]> stack;
  std::size_t stack_bytes = 0;
  std::string name;  // guarded by g_stacks_lock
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
// The living contexts with stacks of their own, in the order made: for a
// reader that follows pointers into them, and for the stack reports.
// Contexts may be made on any thread.
std::mutex g_stacks_lock;
std::vector<const Fiber *> g_stacks;

// What a new stack holds until it is used: the kernel's stack fill, so
// that a host stack reads like a target's in a debugger.
constexpr unsigned char kStackFill = 0xA5;

// Bytes from the low end of a stack that still hold the fill. The scan
// reads below the stack pointer of a suspended context, where the address
// sanitizer may still mark the red zones of frames it left.
__attribute__((no_sanitize("address"))) std::size_t untouched(const unsigned char *low, std::size_t bytes) {
  std::uint64_t fill;
  std::memset(&fill, kStackFill, sizeof fill);
  std::size_t n = 0;
  for (std::uint64_t word; n + sizeof word <= bytes; n += sizeof word) {
    std::memcpy(&word, low + n, sizeof word);
    if (word != fill) break;
  }
  while (n < bytes && low[n] == kStackFill) ++n;
  return n;
}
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
  impl_->stack = std::make_unique_for_overwrite<char[]>(stack_bytes);
  std::memset(impl_->stack.get(), kStackFill, stack_bytes);
  impl_->bottom = impl_->stack.get();
  impl_->size = stack_bytes;
  {
    const std::lock_guard lock(g_stacks_lock);
    g_stacks.push_back(this);
  }
#ifdef KX_FIBER_ASM
  // The first switch pops a frame that "returns" into the trampoline: the
  // saved control words, six registers, the return address, and a slot that
  // keeps the stack 16-byte aligned at the trampoline's entry as after a call.
  auto *top = reinterpret_cast<std::uintptr_t *>((reinterpret_cast<std::uintptr_t>(impl_->stack.get()) + stack_bytes) &
                                                 ~std::uintptr_t{15});
  std::uintptr_t *sp = top - 10;
  std::uint32_t mxcsr;
  std::uint16_t fpucw;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  __asm__ volatile("fnstcw %0" : "=m"(fpucw));
  sp[0] = fpucw;
  sp[1] = mxcsr;
  for (int i = 2; i < 8; ++i) sp[i] = 0;  // r15 r14 r13 r12 rbx rbp
  sp[8] = reinterpret_cast<std::uintptr_t>(&FiberAccess::trampoline);
  sp[9] = 0;
  impl_->sp = sp;
#else
  getcontext(&impl_->context);
  impl_->context.uc_stack.ss_sp = impl_->stack.get();
  impl_->context.uc_stack.ss_size = stack_bytes;
  impl_->context.uc_link = nullptr;
  makecontext(&impl_->context, &FiberAccess::trampoline, 0);
#endif
}

Fiber::~Fiber() {
  if (!impl_->stack) return;
  const std::lock_guard lock(g_stacks_lock);
  std::erase(g_stacks, this);
}

bool Fiber::stack_holds(std::uintptr_t addr, std::size_t n) {
  const std::lock_guard lock(g_stacks_lock);
  for (const Fiber *fiber : g_stacks) {
    const Impl *f = fiber->impl_.get();
    const auto low = reinterpret_cast<std::uintptr_t>(f->stack.get());
    if (addr >= low && addr - low < f->stack_bytes && n <= f->stack_bytes - (addr - low)) return true;
  }
  return false;
}

void Fiber::set_name(std::string name) {
  const std::lock_guard lock(g_stacks_lock);
  impl_->name = std::move(name);
}

std::vector<Fiber::StackUse> Fiber::named_stacks() {
  const std::lock_guard lock(g_stacks_lock);
  std::vector<StackUse> stacks;
  for (const Fiber *fiber : g_stacks) {
    const Impl *f = fiber->impl_.get();
    if (f->name.empty()) continue;
    const auto *low = reinterpret_cast<const unsigned char *>(f->stack.get());
    stacks.push_back({f->name, f->stack_bytes, f->stack_bytes - untouched(low, f->stack_bytes)});
  }
  return stacks;
}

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
#ifdef KX_FIBER_ASM
  kx_fiber_switch(&from.impl_->sp, next.impl_->sp);
#else
  swapcontext(&from.impl_->context, &next.impl_->context);
#endif
  FiberAccess::finish_switch(from);
}

}  // namespace seam
