#include "sim/models/uart.h"

#include <algorithm>

#include "regs/uart.h"

namespace sim {

// ---- register map -----------------------------------------------------------

struct Uart::RegisterMap {
  using R = Register<Uart>;
  static constexpr Access RO = Access::kReadOnly, RW = Access::kReadWrite;
  // Transmitter and receiver are enabled at reset, the UART itself is not.
  static constexpr R kRegs[] = {
      {UART_O_DR, "DR", 0, RW, UART_DR_DATA_M},  // the transmit FIFO's port
      {UART_O_ECR, "RSR/ECR", 0, RW, 0},
      {UART_O_FR, "FR", UART_FR_TXFE | UART_FR_RXFE, RO, 0},  // computed
      {UART_O_IBRD, "IBRD", 0, RW, UART_IBRD_DIVINT_M, &Uart::ibrd_},
      {UART_O_FBRD, "FBRD", 0, RW, UART_FBRD_DIVFRAC_M, &Uart::fbrd_},
      {UART_O_LCRH, "LCRH", 0, RW, UART_LCRH_M, &Uart::lcrh_},
      {UART_O_CTL, "CTL", UART_CTL_TXE | UART_CTL_RXE, RW, UART_CTL_M, &Uart::ctl_},
      {UART_O_CC, "CC", UART_CC_SYSCLK, RW, UART_CC_CS_M, &Uart::cc_},
  };
  // Control bits the model acts on; the others are kept and do nothing.
  static constexpr std::uint32_t kCtlModelled = UART_CTL_UARTEN | UART_CTL_TXE | UART_CTL_RXE;
  // Send break is not modelled.
  static constexpr std::uint32_t kLcrhModelled = UART_LCRH_M & ~UART_LCRH_BRK;
};

Uart::Uart(Machine &machine, std::string name, std::uint32_t base, const Clock &system_clock, const Clock &piosc)
    : machine_(machine),
      block_(machine.reporter(), std::move(name), base),
      system_clock_(system_clock),
      piosc_(piosc),
      edge_([this] { bit_edge(); }) {
  reset();
}

std::uint32_t Uart::baud_clock_hz() const { return cc_ == UART_CC_PIOSC ? piosc_.hz() : system_clock_.hz(); }

unsigned Uart::fifo_depth() const { return (lcrh_ & UART_LCRH_FEN) ? kFifoDepth : 1; }

// ---- update: the TX line from the state -------------------------------------

void Uart::update() {
  if (whole_) return;  // the line follows the frame
  const bool level = shifting_ ? level_ : true;
  if (level != line_) {
    line_ = level;
    if (tx) tx(level);
  }
}

bool Uart::tx_level() const { return whole_ ? frame_.level_at(machine_.now()) : line_; }

// ---- read -------------------------------------------------------------------

std::uint32_t Uart::read(std::uint32_t offset, unsigned size) {
  offset = block_.word(offset, size, RegisterBlock::kRead);
  const auto r = block_.read_register(RegisterMap::kRegs, offset);
  if (!r) return 0;
  switch (offset) {
    case UART_O_DR: block_.report_at("read of the data register: the receive side is not modelled", offset); return 0;
    case UART_O_ECR: return 0;  // no receive errors without a receiver
    case UART_O_FR:
      return (count_ == 0 ? UART_FR_TXFE : 0) | (count_ >= fifo_depth() ? UART_FR_TXFF : 0) |
             ((shifting_ || count_ != 0) ? UART_FR_BUSY : 0) | UART_FR_RXFE;
    default: return plain_read(*r.row, *this);
  }
}

// ---- write ------------------------------------------------------------------

void Uart::write(std::uint32_t offset, std::uint32_t value, unsigned size) {
  // A byte store to the data register queues a character as a word does.
  offset = block_.word(offset, size, RegisterBlock::kWrite, offset == UART_O_DR);
  const auto r = block_.write_register(RegisterMap::kRegs, offset, value);
  if (!r) return;
  plain_write(*r.row, *this, value);
  switch (offset) {
    case UART_O_DR:
      if (count_ >= fifo_depth()) {
        block_.report_at("write to the data register with the transmit FIFO full: character lost", offset);
        return;
      }
      fifo_[(head_ + count_) % kFifoDepth] = static_cast<std::uint8_t>(value & UART_DR_DATA_M);
      ++count_;
      break;
    case UART_O_ECR: break;  // clears receive errors: there are none
    case UART_O_LCRH:
      if (lcrh_ & ~RegisterMap::kLcrhModelled) block_.report_at("send break is not modelled", offset);
      break;
    case UART_O_CTL:
      if (ctl_ & ~RegisterMap::kCtlModelled)
        block_.report_at("control bits other than UARTEN, TXE, RXE are not modelled", offset);
      break;
    case UART_O_CC:
      if (cc_ != UART_CC_SYSCLK && cc_ != UART_CC_PIOSC) block_.report_at("clock source other than 0 and 5", offset);
      break;
    default: break;
  }
  start_next();
  update();
}

// ---- event: the next bit edge of the character on the wire -------------------

void Uart::start_next() {
  if (shifting_ || count_ == 0) return;
  if (!(ctl_ & UART_CTL_UARTEN) || !(ctl_ & UART_CTL_TXE)) return;
  if (ibrd_ == 0) {
    // The divisor must be at least 1: the character waits in the FIFO.
    if (!divisor_reported_) block_.report_at("enabled with a baud divisor below 1: nothing is sent", UART_O_IBRD);
    divisor_reported_ = true;
    return;
  }
  const std::uint8_t c = fifo_[head_];
  head_ = (head_ + 1) % kFifoDepth;
  --count_;

  // Frame, LSB first: start bit 0, data, parity, stop bits 1.
  const unsigned data_bits = 5 + ((lcrh_ & UART_LCRH_WLEN_M) >> UART_LCRH_WLEN_S);
  const std::uint32_t data = c & ((1u << data_bits) - 1);
  std::uint32_t bits = data << 1;
  unsigned count = 1 + data_bits;
  if (lcrh_ & UART_LCRH_PEN) {
    unsigned parity;
    if (lcrh_ & UART_LCRH_SPS) {
      parity = (lcrh_ & UART_LCRH_EPS) ? 0 : 1;
    } else {
      const unsigned ones = static_cast<unsigned>(__builtin_popcount(data));
      parity = (lcrh_ & UART_LCRH_EPS) ? (ones & 1) : !(ones & 1);
    }
    bits |= parity << count;
    ++count;
  }
  const unsigned stop_bits = (lcrh_ & UART_LCRH_STP2) ? 2 : 1;
  bits |= ((1u << stop_bits) - 1) << count;
  count += stop_bits;

  // A character keeps the bit time it started with.
  frame_ = SerialFrame{machine_.now(), bits, count, (ibrd_ << UART_FBRD_DIVFRAC_BITS) | fbrd_, baud_clock_hz()};
  bit_ = 0;
  level_ = false;
  shifting_ = true;
  whole_ = tx_frame && tx_frame(frame_, *this);
  if (whole_) {
    line_ = true;  // where the frame leaves the line
    machine_.scheduler().arm(edge_, frame_.end());
  } else {
    machine_.scheduler().arm(edge_, frame_.edge(1));
  }
}

void Uart::bit_edge() {
  if (whole_) {
    // The end of a character the line took whole.
    whole_ = false;
    bit_ = frame_.count;
  } else {
    ++bit_;
  }
  if (bit_ < frame_.count) {
    level_ = frame_.level(bit_);
    machine_.scheduler().arm(edge_, frame_.edge(bit_ + 1));
  } else {
    // The last stop bit has ended: the next character starts at once.
    shifting_ = false;
    start_next();
  }
  update();
}

void Uart::drive_bit_by_bit() {
  if (!whole_) return;
  whole_ = false;
  // At the very end the last stop bit is still on the line until the event.
  bit_ = std::min(frame_.bit_at(machine_.now()), frame_.count - 1);
  level_ = line_ = frame_.level(bit_);
  machine_.scheduler().arm(edge_, frame_.edge(bit_ + 1));
}

// ---- reset ------------------------------------------------------------------

void Uart::reset() {
  reset_registers(RegisterMap::kRegs, *this);
  machine_.scheduler().disarm(edge_);
  head_ = count_ = 0;
  if (whole_) {
    // The character is cut short: the line hears of it even where the
    // frame is high at this moment.
    whole_ = false;
    line_ = true;
    if (tx) tx(true);
  }
  shifting_ = false;
  level_ = true;
  divisor_reported_ = false;
  update();
}

}  // namespace sim
