// The bytes of one event's line as a writer builds it: appends of
// literals, names and digits, inlined, without the per-append calls of a
// string (a writer builds a few lines at every tick of a run).
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace sim::kview {

class LineBuffer {
 public:
  void clear() { n_ = 0; }
  std::string_view view() const { return {b_.data(), n_}; }

  void operator+=(char c) {
    *room(1) = c;
    ++n_;
  }
  template <std::size_t N>
  void operator+=(const char (&s)[N]) {
    std::memcpy(room(N - 1), s, N - 1);
    n_ += N - 1;
  }
  void operator+=(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    n_ += s.size();
  }
  // At least k bytes to write at the end; commit(n) keeps n of them.
  char *room(std::size_t k) {
    if (n_ + k > b_.size()) [[unlikely]]
      grow(k);
    return b_.data() + n_;
  }
  void commit(std::size_t n) { n_ += n; }

 private:
  [[gnu::noinline]] void grow(std::size_t k) { b_.resize(2 * (n_ + k)); }

  std::vector<char> b_ = std::vector<char>(1024);
  std::size_t n_ = 0;
};

}  // namespace sim::kview
