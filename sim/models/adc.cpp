#include "sim/models/adc.h"

#include <bit>
#include <cmath>

#include "regs/adc.h"

namespace sim {

// ---- register map -----------------------------------------------------------

struct Adc::RegisterMap {
  using R = Register<Adc>;
  using SeqR = Register<Sequencer>;
  static constexpr Access RO = Access::kReadOnly, RW = Access::kReadWrite, WO = Access::kWriteOnly,
                          W1C = Access::kWriteOneToClear;
  // Comparator k's control and thresholds are bank entries k.
  static constexpr std::uint32_t kDcctlMask = ADC_DCCTL_CIM_M | ADC_DCCTL_CIC_M | ADC_DCCTL_CIE;
  static constexpr std::uint32_t kDccmpMask = ADC_DCCMP_COMP0_M | ADC_DCCMP_COMP1_M;
  static constexpr R kBlock[] = {
      {ADC_O_ACTSS, "ACTSS", 0, RW, ADC_SEQ_M, &Adc::actss_},
      {ADC_O_RIS, "RIS", 0, RO, ADC_SEQ_M | ADC_RIS_INRDC, &Adc::ris_},
      {ADC_O_IM, "IM", 0, RW, ADC_SEQ_M | ADC_IM_DCONSS_M, &Adc::im_},
      {ADC_O_ISC, "ISC", 0, W1C, ADC_SEQ_M, &Adc::ris_},
      {ADC_O_OSTAT, "OSTAT", 0, W1C, ADC_SEQ_M, &Adc::ostat_},
      {ADC_O_EMUX, "EMUX", 0, RW, ADC_EMUX_M, &Adc::emux_},
      {ADC_O_USTAT, "USTAT", 0, W1C, ADC_SEQ_M, &Adc::ustat_},
      {ADC_O_TSSEL, "TSSEL", 0, RW, ADC_TSSEL_M, &Adc::tssel_},
      {ADC_O_SSPRI, "SSPRI", ADC_SSPRI_RESET, RW, ADC_SSPRI_M, &Adc::sspri_},
      {ADC_O_SPC, "SPC", 0, RW, ADC_SEQ_M, &Adc::spc_},
      {ADC_O_PSSI, "PSSI", 0, WO, ADC_PSSI_M},
      {ADC_O_SAC, "SAC", 0, RW, ADC_SAC_AVG_M, &Adc::sac_},
      {ADC_O_DCISC, "DCISC", 0, W1C, ADC_DCISC_M, &Adc::dcisc_},
      {ADC_O_CTL, "CTL", 0, RW, ADC_CTL_VREF, &Adc::ctl_},
      {ADC_O_DCRIC, "DCRIC", 0, WO, ADC_DCRIC_M},
      {ADC_O_DCCTL0, "DCCTL", 0, RW, kDcctlMask, nullptr, kComparators},
      {ADC_O_DCCMP0, "DCCMP", 0, RW, kDccmpMask, nullptr, kComparators},
  };
  // A sequencer's registers, from the start of its window. The masks are
  // those of one step; a sequencer of n steps has n such fields.
  static constexpr SeqR kSeq[] = {
      {ADC_O_X_SSMUX, "SSMUX", 0, RW, ADC_SS_STEP_M, &Sequencer::mux},
      {ADC_O_X_SSCTL, "SSCTL", 0, RW, ADC_SS_STEP_M, &Sequencer::ctl},
      {ADC_O_X_SSFIFO, "SSFIFO", 0, RO, 0},  // the FIFO's port
      {ADC_O_X_SSFSTAT, "SSFSTAT", ADC_SSFSTAT_EMPTY, RO, 0},
      {ADC_O_X_SSOP, "SSOP", 0, RW, ADC_SSOP_S0DCOP, &Sequencer::op},
      {ADC_O_X_SSDC, "SSDC", 0, RW, ADC_SS_STEP_M, &Sequencer::dc},
      {ADC_O_X_SSEMUX, "SSEMUX", 0, RW, ADC_SSEMUX_EMUX0, &Sequencer::emux},
      {ADC_O_X_SSTSH, "SSTSH", 0, RW, ADC_SS_STEP_M, &Sequencer::tsh},
  };
  // The row at an offset of the block, found at compile time.
  static constexpr const R &row(std::uint32_t offset) {
    for (const R &r : kBlock)
      if (r.offset == offset) return r;
    throw "no register at this offset";
  }
  static constexpr std::uint32_t kSeqEnd = ADC_O_SEQ + kSequencers * ADC_O_SEQ_STEP;
  static constexpr std::uint32_t window(unsigned n) { return ADC_O_SEQ + n * ADC_O_SEQ_STEP; }

  // Mask of a sequencer register of n steps whose fields have step_mask.
  static std::uint32_t seq_mask(unsigned steps, std::uint32_t step_mask) {
    std::uint32_t m = 0;
    for (unsigned s = 0; s < steps; ++s) m |= step_mask << (ADC_SS_STEP_BITS * s);
    return m;
  }
  // Priority of sequencer n.
  static std::uint32_t priority(std::uint32_t sspri, unsigned n) {
    return (sspri >> (ADC_SSPRI_SS_BITS * n)) & ADC_SSPRI_SS_M;
  }
  // Trigger code of sequencer n.
  static std::uint32_t trigger_code(std::uint32_t emux, unsigned n) {
    return (emux >> (ADC_EMUX_EM_BITS * n)) & ADC_EMUX_EM_M;
  }
};

Adc::Adc(Machine &machine, std::string name, std::uint32_t base)
    : machine_(machine), block_(machine.reporter(), std::move(name), base), conversion_([this] { conversion_done(); }) {
  reset();
}

std::uint32_t Adc::code_of(double volts) {
  if (!(volts > 0)) return 0;
  const double code = std::floor(volts / kReferenceVolts * (kMaxCode + 1));
  return code >= kMaxCode ? kMaxCode : static_cast<std::uint32_t>(code);
}

// ---- update: interrupt lines from the state ---------------------------------

// Bit n of the line masks is sequencer n's line. Most updates change no
// line: a few instructions, and the lines that changed given out apart.
inline void Adc::update() {
  std::uint32_t lines = ris_ & im_ & ADC_SEQ_M;
  if (dcisc_ != 0) lines |= (im_ & ADC_IM_DCONSS_M) / ADC_ISC_DCINSS0;
  if (lines != lines_) give_lines(lines);
}

void Adc::give_lines(std::uint32_t lines) {
  std::uint32_t changed = lines ^ lines_;
  lines_ = lines;
  if (!irq) return;
  for (; changed != 0; changed &= changed - 1) {
    const unsigned n = static_cast<unsigned>(std::countr_zero(changed));
    irq(n, (lines >> n) & 1);
  }
}

// ---- read -------------------------------------------------------------------

std::uint32_t Adc::read(std::uint32_t offset, unsigned size) {
  if (size != 4) return narrow_read(offset, size);
  offset = block_.word(offset, 4, RegisterBlock::kRead);
  const std::uint32_t into = offset - ADC_O_SEQ;  // below the windows: wraps past them
  if (into < RegisterMap::kSeqEnd - ADC_O_SEQ) {
    const unsigned n = into / ADC_O_SEQ_STEP;
    // The FIFO and its status are read for every result: both rows exist
    // in every window, so they need no lookup.
    switch (into % ADC_O_SEQ_STEP) {
      case ADC_O_X_SSFSTAT: return fifo_status(n);
      case ADC_O_X_SSFIFO: return fifo_pop(n, offset);
      default: return seq_read(n, offset);
    }
  }
  return block_read(offset);
}

std::uint32_t Adc::peek(std::uint32_t offset) {
  const std::uint32_t into = offset - ADC_O_SEQ;
  if (into < RegisterMap::kSeqEnd - ADC_O_SEQ && into % ADC_O_SEQ_STEP == ADC_O_X_SSFIFO) {
    const Fifo &f = seq_[into / ADC_O_SEQ_STEP].fifo;
    return f.count == 0 ? 0 : f.data[f.tail];
  }
  return read(offset, 4);
}

// Reported, then read as the word it falls in.
std::uint32_t Adc::narrow_read(std::uint32_t offset, unsigned size) {
  return read(block_.word(offset, size, RegisterBlock::kRead), 4);
}

// The registers outside the sequencers' windows.
std::uint32_t Adc::block_read(std::uint32_t offset) {
  const auto r = block_.read_register<RegisterMap::kBlock>(offset);
  if (!r) return 0;
  switch (r->offset) {
    case ADC_O_ACTSS: return actss_ | (busy() ? ADC_ACTSS_BUSY : 0);
    case ADC_O_RIS: return ris_ | (dcisc_ ? ADC_RIS_INRDC : 0);
    case ADC_O_ISC: {
      std::uint32_t v = ris_ & im_ & ADC_SEQ_M;
      if (dcisc_) v |= im_ & ADC_IM_DCONSS_M;
      return v;
    }
    case ADC_O_DCCTL0: return dcctl_[r.index];
    case ADC_O_DCCMP0: return dccmp_[r.index];
    default: return plain_read(*r.row, *this);  // write-only registers read as 0: the read half of a read-modify-write
  }
}

Time Adc::steady_until(std::uint32_t offset) const {
  const bool fifo =
      offset >= ADC_O_SEQ && offset < RegisterMap::kSeqEnd && (offset - ADC_O_SEQ) % ADC_O_SEQ_STEP == ADC_O_X_SSFIFO;
  return fifo ? 0 : kNever;
}

// The kept registers of sequencer n; its FIFO and status are read above.
std::uint32_t Adc::seq_read(unsigned n, std::uint32_t offset) {
  const auto r = block_.read_register<RegisterMap::kSeq>(offset, RegisterMap::window(n));
  return r ? plain_read(*r.row, seq_[n]) : 0;
}

inline std::uint32_t Adc::fifo_status(unsigned n) const {
  const Fifo &f = seq_[n].fifo;
  return (f.count == 0 ? ADC_SSFSTAT_EMPTY : 0) | (f.count == kDepth[n] ? ADC_SSFSTAT_FULL : 0) |
         (f.head << ADC_SSFSTAT_HPTR_S) | f.tail;
}

inline std::uint32_t Adc::fifo_pop(unsigned n, std::uint32_t offset) {
  Fifo &f = seq_[n].fifo;
  if (f.count == 0) return underflow(n, offset);
  const std::uint32_t v = f.data[f.tail];
  f.tail = (f.tail + 1) % kDepth[n];
  --f.count;
  return v;
}

std::uint32_t Adc::underflow(unsigned n, std::uint32_t offset) {
  ustat_ |= 1u << n;
  block_.report_at("read of an empty FIFO (underflow)", offset);
  return 0;
}

// ---- write ------------------------------------------------------------------

void Adc::write(std::uint32_t offset, std::uint32_t value, unsigned size) {
  offset = block_.word(offset, size, RegisterBlock::kWrite);
  // A handler clears its sequencer's interrupt at every result: ISC's row
  // is known without the lookup.
  if (offset == ADC_O_ISC) {
    static constexpr const RegisterMap::R &isc = RegisterMap::row(ADC_O_ISC);
    plain_write(isc, *this, value);
    update();
    return;
  }
  if (offset >= ADC_O_SEQ && offset < RegisterMap::kSeqEnd) {
    seq_write((offset - ADC_O_SEQ) / ADC_O_SEQ_STEP, offset, value);
    update();
    return;
  }
  const auto r = block_.write_register<RegisterMap::kBlock>(offset, value);
  if (!r) return;
  plain_write(*r.row, *this, value);  // ISC, OSTAT, USTAT, DCISC: write one to clear
  switch (r->offset) {
    case ADC_O_ACTSS:
      // A disabled sequencer forgets its trigger and stops converting.
      pending_ &= actss_;
      if (active_ >= 0 && !(actss_ & (1u << active_))) {
        machine_.scheduler().disarm(conversion_);
        active_ = -1;
        start_next();
      }
      break;
    case ADC_O_EMUX:
      timer_triggered_ = 0;
      for (unsigned n = 0; n < kSequencers; ++n) {
        const std::uint32_t code = RegisterMap::trigger_code(emux_, n);
        if (code == ADC_EMUX_TIMER) timer_triggered_ |= 1u << n;
        if (code != ADC_EMUX_PROCESSOR && code != ADC_EMUX_TIMER)
          block_.report_at("trigger code other than processor (0) and timer (5) is not modelled", offset);
      }
      break;
    case ADC_O_SAC:
      if (sac_) block_.report_at("hardware averaging is not modelled", offset);
      break;
    case ADC_O_CTL:
      if (ctl_) block_.report_at("external voltage reference is not modelled", offset);
      break;
    case ADC_O_PSSI:
      if (value & ADC_PSSI_FLAGS_M) block_.report_at("processor trigger flags (bits 31:16) are not modelled", offset);
      // Every sequencer of one write is pending before the converter chooses.
      for (unsigned n = 0; n < kSequencers; ++n)
        if (value & (1u << n)) processor_trigger(n);
      start_next();
      break;
    case ADC_O_DCCTL0:
      dcctl_[r.index] = value & r->mask;
      // Only the "always" interrupt mode is modelled; hysteresis and once act as always.
      if (value & ADC_DCCTL_CIM_M)
        block_.report_at("comparator interrupt mode other than always is not modelled", offset);
      return;
    case ADC_O_DCCMP0: dccmp_[r.index] = value & r->mask; return;
    default: break;
  }
  update();
}

void Adc::seq_write(unsigned n, std::uint32_t offset, std::uint32_t value) {
  const auto r = block_.write_register<RegisterMap::kSeq>(offset, value, RegisterMap::window(n));
  if (!r) return;
  seq_[n].*(r->field) = value & RegisterMap::seq_mask(kDepth[n], r->mask);
}

// ---- triggers and conversions -------------------------------------------------

// The hardware ignores the trigger in a disabled sequencer; a timer running
// ahead of the set-up is no error.
void Adc::timer_trigger() {
  pending_ |= timer_triggered_ & actss_;
  start_next();
  update();
}

void Adc::processor_trigger(unsigned n) {
  if (RegisterMap::trigger_code(emux_, n) != ADC_EMUX_PROCESSOR) {
    block_.report_at("processor trigger of a sequencer whose trigger is not the processor", ADC_O_PSSI);
    return;
  }
  if (!(actss_ & (1u << n))) {
    block_.report_at("processor trigger of a disabled sequencer", ADC_O_PSSI);
    return;
  }
  pending_ |= 1u << n;
}

inline void Adc::start_next() {
  if (active_ >= 0 || pending_ == 0) return;
  // Lowest priority value first; equal values go by sequencer number.
  int best = -1;
  for (std::uint32_t p = pending_; p != 0; p &= p - 1) {
    const unsigned n = static_cast<unsigned>(std::countr_zero(p));
    if (best < 0 || RegisterMap::priority(sspri_, n) < RegisterMap::priority(sspri_, static_cast<unsigned>(best)))
      best = static_cast<int>(n);
  }
  pending_ &= ~(1u << best);
  active_ = best;
  step_ = 0;
  machine_.scheduler().arm(conversion_, machine_.scheduler().now() + kConversionTime);
}

inline std::uint32_t Adc::sample(unsigned n, unsigned step) {
  const Sequencer &q = seq_[n];
  const unsigned sh = ADC_SS_STEP_BITS * step;
  const std::uint32_t ctl = (q.ctl >> sh) & ADC_SS_STEP_M;
  // SSEMUX adds the fifth bit of the input number.
  const unsigned channel = ((q.mux >> sh) & ADC_SS_STEP_M) | (((q.emux >> sh) & ADC_SSEMUX_EMUX0) << 4);
  if (ctl & ADC_SSCTL_TS) return code_of(kTemperatureSensorVolts);
  auto volts = [this](unsigned ch) { return analog_input ? analog_input(ch) : 0.0; };
  if (ctl & ADC_SSCTL_D) {
    // Pair k is inputs 2k (+) and 2k + 1 (-): 2048 is equal voltages.
    const double diff = volts(2 * channel) - volts(2 * channel + 1);
    const double code = std::floor(2048.0 + diff / kReferenceVolts * 2048.0);
    return code <= 0 ? 0 : code >= kMaxCode ? kMaxCode : static_cast<std::uint32_t>(code);
  }
  return code_of(volts(channel));
}

void Adc::compare(unsigned k, std::uint32_t code) {
  const std::uint32_t ctl = dcctl_[k];
  if (!(ctl & ADC_DCCTL_CIE)) return;
  const std::uint32_t comp0 = dccmp_[k] & ADC_DCCMP_COMP0_M;
  const std::uint32_t comp1 = (dccmp_[k] & ADC_DCCMP_COMP1_M) >> ADC_DCCMP_COMP1_S;
  bool hit = false;
  switch ((ctl & ADC_DCCTL_CIC_M) >> ADC_DCCTL_CIC_S) {
    case 0: hit = code < comp0; break;                   // low band
    case 1: hit = code >= comp0 && code < comp1; break;  // mid band
    case 3: hit = code >= comp1; break;                  // high band
    default: break;                                      // reserved: never
  }
  if (hit) dcisc_ |= 1u << k;
}

// ---- event callback: a conversion is done -------------------------------------

void Adc::conversion_done() {
  const unsigned n = static_cast<unsigned>(active_);
  const unsigned sh = ADC_SS_STEP_BITS * step_;
  Sequencer &q = seq_[n];
  const std::uint32_t code = sample(n, step_);
  if (q.op & (1u << sh)) {
    compare((q.dc >> sh) & ADC_SSDC_S0DCSEL_M, code);
  } else if (q.fifo.count == kDepth[n]) {
    ostat_ |= 1u << n;  // the result is lost
  } else {
    q.fifo.data[q.fifo.head] = code;
    q.fifo.head = (q.fifo.head + 1) % kDepth[n];
    ++q.fifo.count;
  }
  const std::uint32_t ctl = (q.ctl >> sh) & ADC_SS_STEP_M;
  if (ctl & ADC_SSCTL_IE) ris_ |= 1u << n;
  const bool last = step_ + 1 == kDepth[n];
  if ((ctl & ADC_SSCTL_END) || last) {
    // Without an end bit the sequence stops at its last step: a choice.
    if (!(ctl & ADC_SSCTL_END))
      block_.report_at("sequence reached its last step without an end bit", RegisterMap::window(n) + ADC_O_X_SSCTL);
    active_ = -1;
    start_next();
  } else {
    ++step_;
    machine_.scheduler().arm(conversion_, machine_.scheduler().now() + kConversionTime);
  }
  update();
}

// ---- reset --------------------------------------------------------------------

void Adc::reset() {
  machine_.scheduler().disarm(conversion_);
  reset_registers(RegisterMap::kBlock, *this);
  for (Sequencer &q : seq_) {
    reset_registers(RegisterMap::kSeq, q);
    q.fifo = Fifo{};
  }
  dcctl_.fill(0);
  dccmp_.fill(0);
  timer_triggered_ = 0;  // EMUX is 0 after reset: every trigger is the processor's
  pending_ = 0;
  active_ = -1;
  step_ = 0;
  update();
}

}  // namespace sim
