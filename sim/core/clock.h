// A clock signal a model runs from. The system-control model owns the
// part's clock tree and sets each clock's frequency; every other model is
// handed the clocks it runs from and listens for changes, so no model keeps
// a frequency of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

class Clock {
 public:
  Clock(std::string name, std::uint32_t hz) : name_(std::move(name)), hz_(hz) {}
  Clock(const Clock &) = delete;
  Clock &operator=(const Clock &) = delete;

  const std::string &name() const { return name_; }
  std::uint32_t hz() const { return hz_; }

  // The owner's change of frequency; listeners hear of it in the order they
  // subscribed, after the new value is in place.
  void set_hz(std::uint32_t hz) {
    if (hz == hz_) return;
    hz_ = hz;
    for (auto &f : listeners_) f();
  }
  void on_change(std::function<void()> f) const { listeners_.push_back(std::move(f)); }

 private:
  std::string name_;
  std::uint32_t hz_;
  mutable std::vector<std::function<void()>> listeners_;
};

}  // namespace sim
