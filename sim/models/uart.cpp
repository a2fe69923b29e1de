#include "sim/models/uart.h"

#include <cstdio>

#include "regs/uart.h"
#include "sim/core/register_map.h"

namespace sim {


// ---- register map -----------------------------------------------------------

enum class Access { kRW, kRO };

struct Uart::RegisterMap {
  struct Reg {
    std::uint32_t offset;
    const char *name;
    std::uint32_t reset;
    Access access;
    std::uint32_t mask;          // bits that exist
    std::uint32_t Uart::*field;  // none: computed or a FIFO port
  };
  // Transmitter and receiver are enabled at reset, the UART itself is not.
  static constexpr Reg kRegs[] = {
      {UART_O_DR, "DR", 0x000, Access::kRW, 0x0FF, nullptr},
      {UART_O_ECR, "RSR/ECR", 0x000, Access::kRW, 0x000, nullptr},
      {UART_O_FR, "FR", UART_FR_TXFE | UART_FR_RXFE, Access::kRO, 0x000, nullptr},
      {UART_O_IBRD, "IBRD", 0x000, Access::kRW, 0xFFFF, &Uart::ibrd_},
      {UART_O_FBRD, "FBRD", 0x000, Access::kRW, UART_FBRD_DIVFRAC_M, &Uart::fbrd_},
      {UART_O_LCRH, "LCRH", 0x000, Access::kRW, 0x0FF, &Uart::lcrh_},
      {UART_O_CTL, "CTL", UART_CTL_TXE | UART_CTL_RXE, Access::kRW, 0xFFFF, &Uart::ctl_},
      {UART_O_CC, "CC", UART_CC_SYSCLK, Access::kRW, 0xF, &Uart::cc_},
  };
  // Control bits the model acts on; the others are kept and do nothing.
  static constexpr std::uint32_t kCtlModelled = UART_CTL_UARTEN | UART_CTL_TXE | UART_CTL_RXE;
  // Break (LCRH bit 0) is not modelled.
  static constexpr std::uint32_t kLcrhModelled =
      UART_LCRH_PEN | UART_LCRH_EPS | UART_LCRH_STP2 | UART_LCRH_FEN | UART_LCRH_WLEN_M | UART_LCRH_SPS;

  static const Reg *find(std::uint32_t offset) { return find_register(kRegs, offset); }
};

Uart::Uart(Machine &machine, std::string name)
    : machine_(machine), name_(std::move(name)), edge_([this] { bit_edge(); }) {
  reset();
}

void Uart::report(const char *what, std::uint32_t offset) {
  char text[160];
  std::snprintf(text, sizeof text, "%s: %s at 0x%03X", name_.c_str(), what, offset);
  machine_.report(text);
}

std::uint32_t Uart::baud_clock_hz() const { return cc_ == UART_CC_PIOSC ? kPioscHz : machine_.cpu_hz(); }

unsigned Uart::fifo_depth() const { return (lcrh_ & UART_LCRH_FEN) ? kFifoDepth : 1; }

// ---- update: the TX line from the state -------------------------------------

void Uart::update() {
  const bool level = shifting_ ? level_ : true;
  if (level != line_) {
    line_ = level;
    if (tx) tx(level);
  }
}

// ---- read -------------------------------------------------------------------

std::uint32_t Uart::read(std::uint32_t offset, unsigned size) {
  if (size != 4) report("access narrower than a word", offset);
  offset &= ~3u;
  const RegisterMap::Reg *r = RegisterMap::find(offset);
  if (!r) {
    report("read of an unmodelled register", offset);
    return 0;
  }
  switch (offset) {
    case UART_O_DR:
      report("read of the data register: the receive side is not modelled", offset);
      return 0;
    case UART_O_ECR: return 0;  // no receive errors without a receiver
    case UART_O_FR:
      return (count_ == 0 ? UART_FR_TXFE : 0) | (count_ >= fifo_depth() ? UART_FR_TXFF : 0) |
             ((shifting_ || count_ != 0) ? UART_FR_BUSY : 0) | UART_FR_RXFE;
    default: return this->*(r->field);
  }
}

// ---- write ------------------------------------------------------------------

void Uart::write(std::uint32_t offset, std::uint32_t value, unsigned size) {
  if (size != 4 && offset != UART_O_DR) report("access narrower than a word", offset);
  offset &= ~3u;
  const RegisterMap::Reg *r = RegisterMap::find(offset);
  if (!r) {
    report("write to an unmodelled register", offset);
    return;
  }
  if (r->access == Access::kRO) {
    report("write to a read-only register", offset);
    return;
  }
  if (r->field) this->*(r->field) = value & r->mask;
  switch (offset) {
    case UART_O_DR:
      if (count_ >= fifo_depth()) {
        report("write to the data register with the transmit FIFO full: character lost", offset);
        return;
      }
      fifo_[(head_ + count_) % kFifoDepth] = static_cast<std::uint8_t>(value & 0xFF);
      ++count_;
      break;
    case UART_O_ECR: break;  // clears receive errors: there are none
    case UART_O_LCRH:
      if (lcrh_ & ~RegisterMap::kLcrhModelled) report("send break is not modelled", offset);
      break;
    case UART_O_CTL:
      if (ctl_ & ~RegisterMap::kCtlModelled) report("control bits other than UARTEN, TXE, RXE are not modelled", offset);
      break;
    case UART_O_CC:
      if (cc_ != UART_CC_SYSCLK && cc_ != UART_CC_PIOSC) report("clock source other than 0 and 5", offset);
      break;
    default: break;
  }
  start_next();
  update();
}

// ---- event: the next bit edge of the character on the wire -------------------

namespace {
// Time of bit edge k of a character started at t0: k bit times of
// div64 / 64 * 16 baud clocks.
Time edge_time(Time t0, unsigned k, std::uint32_t div64, std::uint32_t hz) {
  const unsigned __int128 clocks_x4 = static_cast<unsigned __int128>(k) * div64;
  return t0 + static_cast<Time>(clocks_x4 * kUnitsPerSecond / (4ull * hz));
}
}  // namespace

void Uart::start_next() {
  if (shifting_ || count_ == 0) return;
  if (!(ctl_ & UART_CTL_UARTEN) || !(ctl_ & UART_CTL_TXE)) return;
  const std::uint32_t div64 = (ibrd_ << UART_FBRD_DIVFRAC_BITS) | fbrd_;
  if (ibrd_ == 0) {
    // The divisor must be at least 1: the character waits in the FIFO.
    if (!divisor_reported_) report("enabled with a baud divisor below 1: nothing is sent", UART_O_IBRD);
    divisor_reported_ = true;
    return;
  }
  const std::uint8_t c = fifo_[head_];
  head_ = (head_ + 1) % kFifoDepth;
  --count_;

  // Frame, LSB first: start bit 0, data, parity, stop bits 1.
  const unsigned data_bits = 5 + ((lcrh_ & UART_LCRH_WLEN_M) >> 5);
  const std::uint32_t data = c & ((1u << data_bits) - 1);
  frame_ = data << 1;
  frame_bits_ = 1 + data_bits;
  if (lcrh_ & UART_LCRH_PEN) {
    unsigned parity;
    if (lcrh_ & UART_LCRH_SPS) {
      parity = (lcrh_ & UART_LCRH_EPS) ? 0 : 1;
    } else {
      const unsigned ones = static_cast<unsigned>(__builtin_popcount(data));
      parity = (lcrh_ & UART_LCRH_EPS) ? (ones & 1) : !(ones & 1);
    }
    frame_ |= parity << frame_bits_;
    ++frame_bits_;
  }
  const unsigned stop_bits = (lcrh_ & UART_LCRH_STP2) ? 2 : 1;
  frame_ |= ((1u << stop_bits) - 1) << frame_bits_;
  frame_bits_ += stop_bits;

  // A character keeps the bit time it started with.
  frame_start_ = machine_.now();
  frame_div64_ = div64;
  frame_hz_ = baud_clock_hz();
  bit_ = 0;
  level_ = false;
  shifting_ = true;
  machine_.scheduler().arm(edge_, edge_time(frame_start_, 1, frame_div64_, frame_hz_));
}

void Uart::bit_edge() {
  ++bit_;
  if (bit_ < frame_bits_) {
    level_ = (frame_ >> bit_) & 1;
    machine_.scheduler().arm(edge_, edge_time(frame_start_, bit_ + 1, frame_div64_, frame_hz_));
  } else {
    // The last stop bit has ended: the next character starts at once.
    shifting_ = false;
    start_next();
  }
  update();
}

// ---- reset ------------------------------------------------------------------

void Uart::reset() {
  for (const RegisterMap::Reg &r : RegisterMap::kRegs)
    if (r.field) this->*(r.field) = r.reset;
  machine_.scheduler().disarm(edge_);
  head_ = count_ = 0;
  shifting_ = false;
  level_ = true;
  divisor_reported_ = false;
  update();
}

}  // namespace sim
