// A vector table for tests that take peripheral interrupts. Each handler
// records the time it was entered and runs what the test gave it, which
// must clear the interrupt at its source, as every handler of a level
// interrupt does. Entries are taken at interrupt points: inside processor
// accesses and while the machine advances.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "regs/memmap.h"
#include "sim/machine/host_core.h"
#include "sim/machine/machine.h"
#include "tests/support/registers.h"

namespace kxtest {

namespace detail {
// Entry N of the table calls the hook with its vector number.
inline void (*g_vector_hook)(unsigned) = nullptr;
template <unsigned N>
void vector_entry() {
  g_vector_hook(N);
}
template <std::size_t... N>
constexpr std::array<sim::Handler, sizeof...(N)> vector_table(std::index_sequence<N...>) {
  return {&vector_entry<N>...};
}
}  // namespace detail

class Vectors {
 public:
  static constexpr unsigned kCount =
      KX4420_VECTOR_COUNT > KX5810_VECTOR_COUNT ? KX4420_VECTOR_COUNT : KX5810_VECTOR_COUNT;

  explicit Vectors(sim::HostCore &core) : core_(core), m_(core.machine()) {
    static constexpr auto kTable = detail::vector_table(std::make_index_sequence<kCount>{});
    active_ = this;
    detail::g_vector_hook = [](unsigned vector) { active_->enter(vector); };
    core_.set_vectors(kTable.data(), kCount);
  }
  ~Vectors() {
    core_.set_vectors(nullptr, 0);
    active_ = nullptr;
    detail::g_vector_hook = nullptr;
  }
  Vectors(const Vectors &) = delete;
  Vectors &operator=(const Vectors &) = delete;

  // Enables the interrupt of `vector` at the NVIC, with `handler` to run in it.
  void take(unsigned vector, std::function<void()> handler) {
    handlers_.at(vector) = std::move(handler);
    irq_enable(vector);
  }

  // Times at which the handler of `vector` was entered.
  std::vector<sim::Time> entries(unsigned vector) const {
    std::vector<sim::Time> out;
    for (const auto &[v, t] : log_)
      if (v == vector) out.push_back(t);
    return out;
  }

 private:
  // A handler that does not clear its source is entered again at once; stop
  // such a loop instead of hanging the test.
  static constexpr unsigned kMaxEntriesAtOneTime = 1000;

  void enter(unsigned vector) {
    const sim::Time now = m_.now();
    repeats_ = !log_.empty() && log_.back() == std::pair{vector, now} ? repeats_ + 1 : 0;
    log_.emplace_back(vector, now);
    if (repeats_ == kMaxEntriesAtOneTime) {
      ADD_FAILURE() << "handler of vector " << vector << " does not clear its interrupt: disabled";
      reg_write(nvic_word(NVIC_O_ICER, vector), nvic_bit(vector));
      return;
    }
    if (handlers_[vector]) handlers_[vector]();
  }

  sim::HostCore &core_;
  sim::Machine &m_;
  std::array<std::function<void()>, kCount> handlers_{};
  std::vector<std::pair<unsigned, sim::Time>> log_;
  unsigned repeats_ = 0;
  static inline Vectors *active_ = nullptr;
};

}  // namespace kxtest
