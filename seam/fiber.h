// Execution contexts on the host: one per task, one for the image's main
// and one for the runner. A switch saves the running context and resumes
// another, telling the address sanitizer about the stack change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace seam {

class Fiber {
 public:
  using Entry = void (*)(void *arg);

  // A new context that will start in entry(arg) on a stack of its own.
  Fiber(Entry entry, void *arg, std::size_t stack_bytes = kDefaultStack);
  ~Fiber();
  Fiber(const Fiber &) = delete;
  Fiber &operator=(const Fiber &) = delete;

  // The context running now (the thread itself until the first switch).
  static Fiber &current();
  // Saves the running context into current() and resumes next.
  static void switch_to(Fiber &next);

  // Whether n bytes from addr lie inside the stack of one living context
  // made with a stack of its own.
  static bool stack_holds(std::uintptr_t addr, std::size_t n);

  // A context's stack is filled when it is made; the bytes from its top
  // down to the lowest that lost the fill are the most it has used. Read
  // by scanning, so only when someone asks, while it is not running.
  struct StackUse {
    std::string name;
    std::size_t bytes, used;
  };
  // The name a report gives this context (a task's).
  void set_name(std::string name);
  // The living contexts that have a name, in the order they were made.
  static std::vector<StackUse> named_stacks();

  static constexpr std::size_t kDefaultStack = 256 * 1024;

 private:
  Fiber();  // the thread's own context
  struct Impl;
  std::unique_ptr<Impl> impl_;
  friend struct FiberAccess;
};

}  // namespace seam
