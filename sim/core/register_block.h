// A model's register map as data, and the opening every read and write of a
// model shares: the word an access falls in, the register at that offset,
// the report of what the model does not take (an access narrower than a
// word, an unmodelled register, a write to a read-only one), what a plain
// write leaves in a register, and the reset values. A model keeps only what
// its registers do. The core's models and the peripherals' use it alike; it
// knows nothing of the machine, only the function its reports go to.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>

namespace sim {

// Where a model's diagnostics go.
using Report = std::function<void(const std::string &)>;

// The mask of a register whose 32 bits all exist.
constexpr std::uint32_t kAllBits = 0xFFFFFFFF;

enum class Access {
  kReadOnly,
  kReadWrite,
  kWriteOneToClear,  // a one clears that bit of the state the register shares
  kWriteOneToSet,    // a one sets that bit of the state the register shares
  kWriteOnly,        // reads 0
};

// One row of a register map. `State` is the class that keeps the values.
template <class State>
struct Register {
  using Owner = State;
  std::uint32_t offset;
  const char *name;
  std::uint32_t reset;  // none kept (no field): the value it reads as, a constant
  Access access;
  std::uint32_t mask;                     // bits that exist; a write changes only these
  std::uint32_t State::*field = nullptr;  // where the value is kept; none: computed, or kept by the model
  unsigned count = 1;                     // a bank of `count` registers 4 bytes apart
  bool bytes = false;                     // each byte answers on its own: an access may start at any of them
};

// The row of a register found at an offset, and its place in its bank.
template <class Row>
struct Found {
  const Row *row = nullptr;
  unsigned index = 0;
  explicit operator bool() const { return row != nullptr; }
  const Row *operator->() const { return row; }
};

// The row type of a map: an array, std::array or span of Register<State>.
template <class Map>
using RowOf = std::remove_cvref_t<decltype(*std::begin(std::declval<const Map &>()))>;

// The register at an offset, or none: an unmodelled register. A register
// answers at the start of each of its words, or at any of its bytes.
template <class Map>
Found<RowOf<Map>> find_register(const Map &map, std::uint32_t offset) {
  for (const auto &r : map) {
    const std::uint32_t into = offset - r.offset;  // below the row: wraps past any bank
    if (into < 4 * r.count && (r.bytes || into % 4 == 0)) return {&r, into / 4};
  }
  return {};
}

// The rows of a constant map by word: row + 1 of each word offset, 0 for
// none. Built once, at compile time; it needs the rows on word boundaries,
// and no two on one word.
template <const auto &Map>
struct RowIndex {
  static constexpr std::uint32_t kWords = [] {
    std::uint32_t words = 0;
    for (const auto &r : Map) words = std::max(words, r.offset / 4 + r.count);
    return words;
  }();
  static constexpr std::array<std::uint8_t, kWords> kRows = [] {
    static_assert(std::size(Map) < 255, "a row number fits a byte");
    std::array<std::uint8_t, kWords> rows{};
    for (std::size_t i = 0; i < std::size(Map); ++i) {
      const auto &r = Map[i];
      if (r.offset % 4 != 0) throw "a register off a word boundary";
      for (unsigned k = 0; k < r.count; ++k) {
        if (rows[r.offset / 4 + k] != 0) throw "two registers on one word";
        rows[r.offset / 4 + k] = static_cast<std::uint8_t>(i + 1);
      }
    }
    return rows;
  }();
};

// The register at an offset of a constant map, as find_register(map, offset)
// finds it, by direct index.
template <const auto &Map>
Found<RowOf<decltype(Map)>> find_register(std::uint32_t offset) {
  using Index = RowIndex<Map>;
  if (offset / 4 >= Index::kWords) return {};
  const unsigned i = Index::kRows[offset / 4];
  if (i == 0) return {};
  const auto &r = Map[i - 1];
  if (!r.bytes && offset % 4 != 0) return {};
  return {&r, (offset - r.offset) / 4};
}

// The value a register reads as when the model computes nothing for it: what
// it keeps, or its constant.
template <class State>
std::uint32_t plain_read(const Register<State> &r, const State &state) {
  if (r.access == Access::kWriteOnly) return 0;
  return r.field ? state.*(r.field) : r.reset;
}

// What a plain write does: a read/write register takes the bits that exist;
// a write-one-to-clear (-set) register clears (sets) them in the state it
// shares.
template <class State>
void plain_write(const Register<State> &r, State &state, std::uint32_t value) {
  if (!r.field) return;
  std::uint32_t &v = state.*(r.field);
  if (r.access == Access::kReadWrite) v = (v & ~r.mask) | (value & r.mask);
  if (r.access == Access::kWriteOneToClear) v &= ~(value & r.mask);
  if (r.access == Access::kWriteOneToSet) v |= value & r.mask;
}

// Every kept register to its reset value, in map order.
template <class Map, class State>
void reset_registers(const Map &map, State &state) {
  for (const auto &r : map)
    if (r.field) state.*(r.field) = r.reset;
}

// A block of registers on the bus: its name and base for the reports, and
// the opening of its accesses. A block whose refusals are worded otherwise
// (the core's registers) overrides how it says them.
class RegisterBlock {
 public:
  enum Direction { kRead, kWrite };

  RegisterBlock(Report report, std::string name, std::uint32_t base)
      : report_(std::move(report)), name_(std::move(name)), base_(base) {}
  virtual ~RegisterBlock() = default;

  // "<name>: <text>"; a block without a name reports the text alone.
  void report(const std::string &text) const;
  // "<name>: <what> at 0x0NN": the offset of the register in the block.
  void report_at(const char *what, std::uint32_t offset) const;

  // The word offset an access falls in. One narrower than a word is reported
  // and taken as a word access, unless the model allows it here.
  std::uint32_t word(std::uint32_t offset, unsigned size, Direction d, bool narrow_allowed = false) const {
    if (size != 4 && !narrow_allowed) narrow_access(offset, size, d);
    return offset & ~3u;
  }

  // The register a read at offset reaches; none is reported. A map of a
  // window that repeats in the block (an ADC sequencer's registers) has its
  // offsets from the window's start. A constant map may be named as the
  // template argument instead: it is then found by direct index.
  template <class Map>
  Found<RowOf<Map>> read_register(const Map &map, std::uint32_t offset, std::uint32_t window = 0) const {
    return readable(find_register(map, offset - window), offset);
  }
  template <const auto &Map>
  Found<RowOf<decltype(Map)>> read_register(std::uint32_t offset, std::uint32_t window = 0) const {
    return readable(find_register<Map>(offset - window), offset);
  }
  // The register a write reaches; an unmodelled register and a read-only
  // one are reported and give none.
  template <class Map>
  Found<RowOf<Map>> write_register(const Map &map, std::uint32_t offset, std::uint32_t value,
                                   std::uint32_t window = 0) const {
    return writable(find_register(map, offset - window), offset, value);
  }
  template <const auto &Map>
  Found<RowOf<decltype(Map)>> write_register(std::uint32_t offset, std::uint32_t value,
                                             std::uint32_t window = 0) const {
    return writable(find_register<Map>(offset - window), offset, value);
  }

 protected:
  const Report &reporter() const { return report_; }

  // What the block says of the accesses it does not take, by address.
  virtual void unmodelled_read(std::uint32_t addr) const;
  virtual void unmodelled_write(std::uint32_t addr, std::uint32_t value) const;
  virtual void read_only_write(const char *reg, std::uint32_t addr, std::uint32_t value) const;

 private:
  template <class Row>
  Found<Row> readable(Found<Row> r, std::uint32_t offset) const {
    if (!r) unmodelled_read(base_ + offset);
    return r;
  }
  template <class Row>
  Found<Row> writable(Found<Row> r, std::uint32_t offset, std::uint32_t value) const {
    if (!r) {
      unmodelled_write(base_ + offset, value);
      return {};
    }
    if (r->access == Access::kReadOnly) {
      read_only_write(r->name, base_ + offset, value);
      return {};
    }
    return r;
  }

  void narrow_access(std::uint32_t offset, unsigned size, Direction d) const;

  Report report_;
  std::string name_;
  std::uint32_t base_;
};

}  // namespace sim
