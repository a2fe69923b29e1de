#include "sim/models/adc.h"

#include <cmath>
#include <cstdio>

#include "regs/adc.h"
#include "sim/core/register_map.h"

namespace sim {


// ---- register map -----------------------------------------------------------

enum class Access { kRW, kRO, kWO, kW1C };

struct Adc::RegisterMap {
  struct Reg {
    std::uint32_t offset;
    const char *name;
    std::uint32_t reset;
    Access access;
    std::uint32_t mask;  // bits that exist
    std::uint32_t Adc::*field;
  };
  struct SeqReg {
    std::uint32_t offset;
    const char *name;
    std::uint32_t reset;
    Access access;
    std::uint32_t nibble_mask;  // bits of each step's field that exist
    std::uint32_t Sequencer::*field;  // none: computed from the FIFO
  };

  // The sequencer priority reset value gives sequencer n priority n.
  static constexpr Reg kBlock[] = {
      {ADC_O_ACTSS, "ACTSS", 0x00000000, Access::kRW, 0x0000000F, &Adc::actss_},
      {ADC_O_RIS, "RIS", 0x00000000, Access::kRO, 0x0001000F, &Adc::ris_},
      {ADC_O_IM, "IM", 0x00000000, Access::kRW, 0x000F000F, &Adc::im_},
      {ADC_O_ISC, "ISC", 0x00000000, Access::kW1C, 0x0000000F, &Adc::ris_},
      {ADC_O_OSTAT, "OSTAT", 0x00000000, Access::kW1C, 0x0000000F, &Adc::ostat_},
      {ADC_O_EMUX, "EMUX", 0x00000000, Access::kRW, 0x0000FFFF, &Adc::emux_},
      {ADC_O_USTAT, "USTAT", 0x00000000, Access::kW1C, 0x0000000F, &Adc::ustat_},
      {ADC_O_TSSEL, "TSSEL", 0x00000000, Access::kRW, 0x30303030, &Adc::tssel_},
      {ADC_O_SSPRI, "SSPRI", 0x00003210, Access::kRW, 0x00003333, &Adc::sspri_},
      {ADC_O_SPC, "SPC", 0x00000000, Access::kRW, 0x0000000F, &Adc::spc_},
      {ADC_O_PSSI, "PSSI", 0x00000000, Access::kWO, 0xFFFF000F, nullptr},
      {ADC_O_SAC, "SAC", 0x00000000, Access::kRW, 0x00000007, &Adc::sac_},
      {ADC_O_DCISC, "DCISC", 0x00000000, Access::kW1C, 0x000000FF, &Adc::dcisc_},
      {ADC_O_CTL, "CTL", 0x00000000, Access::kRW, 0x00000001, &Adc::ctl_},
      {ADC_O_DCRIC, "DCRIC", 0x00000000, Access::kWO, 0x00FF00FF, nullptr},
  };
  static constexpr SeqReg kSeq[] = {
      {ADC_O_X_SSMUX, "SSMUX", 0x00000000, Access::kRW, 0xF, &Sequencer::mux},
      {ADC_O_X_SSCTL, "SSCTL", 0x00000000, Access::kRW, 0xF, &Sequencer::ctl},
      {ADC_O_X_SSFIFO, "SSFIFO", 0x00000000, Access::kRO, 0x0, nullptr},
      {ADC_O_X_SSFSTAT, "SSFSTAT", ADC_SSFSTAT_EMPTY, Access::kRO, 0x0, nullptr},
      {ADC_O_X_SSOP, "SSOP", 0x00000000, Access::kRW, 0x1, &Sequencer::op},
      {ADC_O_X_SSDC, "SSDC", 0x00000000, Access::kRW, 0xF, &Sequencer::dc},
      {ADC_O_X_SSEMUX, "SSEMUX", 0x00000000, Access::kRW, 0x1, &Sequencer::emux},
      {ADC_O_X_SSTSH, "SSTSH", 0x00000000, Access::kRW, 0xF, &Sequencer::tsh},
  };
  // Comparator k's control and thresholds, at + 4k.
  static constexpr std::uint32_t kDcctlMask = ADC_DCCTL_CIM_M | ADC_DCCTL_CIC_M | ADC_DCCTL_CIE;
  static constexpr std::uint32_t kDccmpMask = ADC_DCCMP_COMP0_M | ADC_DCCMP_COMP1_M;

  static const Reg *block(std::uint32_t offset) { return find_register(kBlock, offset); }
  static const SeqReg *seq(std::uint32_t reg) { return find_register(kSeq, reg); }
  // Mask of a sequencer register of n steps whose fields have nibble_mask.
  static std::uint32_t seq_mask(unsigned steps, std::uint32_t nibble_mask) {
    std::uint32_t m = 0;
    for (unsigned s = 0; s < steps; ++s) m |= nibble_mask << (4 * s);
    return m;
  }
};

namespace {
constexpr std::uint32_t kSeqEnd = ADC_O_SEQ + Adc::kSequencers * ADC_O_SEQ_STEP;
}  // namespace

Adc::Adc(Machine &machine, std::string name)
    : machine_(machine), name_(std::move(name)), conversion_([this] { conversion_done(); }) {
  reset();
}

std::uint32_t Adc::code_of(double volts) {
  if (!(volts > 0)) return 0;
  const double code = std::floor(volts / kReferenceVolts * (kMaxCode + 1));
  return code >= kMaxCode ? kMaxCode : static_cast<std::uint32_t>(code);
}

void Adc::report(const char *what, std::uint32_t offset) {
  char text[160];
  std::snprintf(text, sizeof text, "%s: %s at 0x%03X", name_.c_str(), what, offset);
  machine_.report(text);
}

// ---- update: interrupt lines from the state ---------------------------------

void Adc::update() {
  const bool comparator = dcisc_ != 0;
  for (unsigned n = 0; n < kSequencers; ++n) {
    const bool high = (ris_ & im_ & (1u << n)) || (comparator && (im_ & (ADC_ISC_DCINSS0 << n)));
    if (high != line_[n]) {
      line_[n] = high;
      if (irq) irq(n, high);
    }
  }
}

// ---- read -------------------------------------------------------------------

std::uint32_t Adc::read(std::uint32_t offset, unsigned size) {
  if (size != 4) report("access narrower than a word", offset);
  offset &= ~3u;
  if (offset >= ADC_O_SEQ && offset < kSeqEnd)
    return seq_read((offset - ADC_O_SEQ) / ADC_O_SEQ_STEP, (offset - ADC_O_SEQ) % ADC_O_SEQ_STEP);
  if (offset >= ADC_O_DCCTL0 && offset < ADC_O_DCCTL0 + 4 * kComparators) return dcctl_[(offset - ADC_O_DCCTL0) / 4];
  if (offset >= ADC_O_DCCMP0 && offset < ADC_O_DCCMP0 + 4 * kComparators) return dccmp_[(offset - ADC_O_DCCMP0) / 4];
  const RegisterMap::Reg *r = RegisterMap::block(offset);
  if (!r) {
    report("read of an unmodelled register", offset);
    return 0;
  }
  switch (offset) {
    case ADC_O_ACTSS: return actss_ | (busy() ? ADC_ACTSS_BUSY : 0);
    case ADC_O_RIS: return ris_ | (dcisc_ ? ADC_RIS_INRDC : 0);
    case ADC_O_ISC: {
      std::uint32_t v = ris_ & im_ & 0xF;
      if (dcisc_) v |= im_ & 0xF0000;
      return v;
    }
    default: break;
  }
  // Write-only registers read as 0: the read half of a read-modify-write.
  return r->field ? this->*(r->field) : 0;
}

std::uint32_t Adc::seq_read(unsigned n, std::uint32_t reg) {
  Sequencer &q = seq_[n];
  const RegisterMap::SeqReg *r = RegisterMap::seq(reg);
  if (!r) {
    report("read of an unmodelled register", ADC_O_SEQ + n * ADC_O_SEQ_STEP + reg);
    return 0;
  }
  if (reg == ADC_O_X_SSFSTAT) {
    return (q.fifo.count == 0 ? ADC_SSFSTAT_EMPTY : 0) | (q.fifo.count == kDepth[n] ? ADC_SSFSTAT_FULL : 0) |
           (q.fifo.head << 4) | q.fifo.tail;
  }
  if (reg == ADC_O_X_SSFIFO) {
    if (q.fifo.count == 0) {
      ustat_ |= 1u << n;
      report("read of an empty FIFO (underflow)", ADC_O_SEQ + n * ADC_O_SEQ_STEP + reg);
      return 0;
    }
    const std::uint32_t v = q.fifo.data[q.fifo.tail];
    q.fifo.tail = (q.fifo.tail + 1) % kDepth[n];
    --q.fifo.count;
    return v;
  }
  return q.*(r->field);
}

// ---- write ------------------------------------------------------------------

void Adc::write(std::uint32_t offset, std::uint32_t value, unsigned size) {
  if (size != 4) report("access narrower than a word", offset);
  offset &= ~3u;
  if (offset >= ADC_O_SEQ && offset < kSeqEnd) {
    seq_write((offset - ADC_O_SEQ) / ADC_O_SEQ_STEP, (offset - ADC_O_SEQ) % ADC_O_SEQ_STEP, value);
    update();
    return;
  }
  if (offset >= ADC_O_DCCTL0 && offset < ADC_O_DCCTL0 + 4 * kComparators) {
    dcctl_[(offset - ADC_O_DCCTL0) / 4] = value & RegisterMap::kDcctlMask;
    // Only the "always" interrupt mode is modelled; hysteresis and once act as always.
    if (value & ADC_DCCTL_CIM_M) report("comparator interrupt mode other than always is not modelled", offset);
    return;
  }
  if (offset >= ADC_O_DCCMP0 && offset < ADC_O_DCCMP0 + 4 * kComparators) {
    dccmp_[(offset - ADC_O_DCCMP0) / 4] = value & RegisterMap::kDccmpMask;
    return;
  }
  const RegisterMap::Reg *r = RegisterMap::block(offset);
  if (!r) {
    report("write to an unmodelled register", offset);
    return;
  }
  switch (r->access) {
    case Access::kRO: report("write to a read-only register", offset); return;
    case Access::kW1C: this->*(r->field) &= ~(value & r->mask); break;  // write 1 to clear
    case Access::kRW: this->*(r->field) = value & r->mask; break;
    case Access::kWO: break;
  }
  switch (offset) {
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
      for (unsigned n = 0; n < kSequencers; ++n) {
        const std::uint32_t code = (emux_ >> (4 * n)) & 0xF;
        if (code != ADC_EMUX_PROCESSOR && code != ADC_EMUX_TIMER)
          report("trigger code other than processor (0) and timer (5) is not modelled", offset);
      }
      break;
    case ADC_O_SAC:
      if (sac_) report("hardware averaging is not modelled", offset);
      break;
    case ADC_O_CTL:
      if (ctl_) report("external voltage reference is not modelled", offset);
      break;
    case ADC_O_PSSI:
      if (value & 0xFFFF0000) report("processor trigger flags (bits 31:16) are not modelled", offset);
      // Every sequencer of one write is pending before the converter chooses.
      for (unsigned n = 0; n < kSequencers; ++n)
        if (value & (1u << n)) trigger(n, true);
      start_next();
      break;
    default: break;
  }
  update();
}

void Adc::seq_write(unsigned n, std::uint32_t reg, std::uint32_t value) {
  const std::uint32_t offset = ADC_O_SEQ + n * ADC_O_SEQ_STEP + reg;
  const RegisterMap::SeqReg *r = RegisterMap::seq(reg);
  if (!r) {
    report("write to an unmodelled register", offset);
    return;
  }
  if (r->access == Access::kRO) {
    report("write to a read-only register", offset);
    return;
  }
  seq_[n].*(r->field) = value & RegisterMap::seq_mask(kDepth[n], r->nibble_mask);
}

// ---- triggers and conversions -------------------------------------------------

void Adc::timer_trigger() {
  for (unsigned n = 0; n < kSequencers; ++n)
    if (((emux_ >> (4 * n)) & 0xF) == ADC_EMUX_TIMER) trigger(n, false);
  start_next();
  update();
}

void Adc::trigger(unsigned n, bool processor) {
  const std::uint32_t code = (emux_ >> (4 * n)) & 0xF;
  if (processor && code != ADC_EMUX_PROCESSOR) {
    report("processor trigger of a sequencer whose trigger is not the processor", ADC_O_PSSI);
    return;
  }
  if (!(actss_ & (1u << n))) {
    // The hardware ignores it; a timer running ahead of the set-up is no error.
    if (processor) report("processor trigger of a disabled sequencer", ADC_O_PSSI);
    return;
  }
  pending_ |= 1u << n;
}

void Adc::start_next() {
  if (active_ >= 0 || pending_ == 0) return;
  // Lowest priority value first; equal values go by sequencer number.
  int best = -1;
  for (unsigned n = 0; n < kSequencers; ++n) {
    if (!(pending_ & (1u << n))) continue;
    if (best < 0 || ((sspri_ >> (4 * n)) & 3) < ((sspri_ >> (4 * best)) & 3)) best = static_cast<int>(n);
  }
  pending_ &= ~(1u << best);
  active_ = best;
  step_ = 0;
  machine_.scheduler().arm(conversion_, machine_.scheduler().now() + kConversionTime);
}

std::uint32_t Adc::sample(unsigned n, unsigned step) {
  const Sequencer &q = seq_[n];
  const unsigned sh = 4 * step;
  const std::uint32_t ctl = (q.ctl >> sh) & 0xF;
  const unsigned channel = ((q.mux >> sh) & 0xF) | (((q.emux >> sh) & 1) << 4);
  if (ctl & ADC_SSCTL_TS) return code_of(kTemperatureSensorVolts);
  auto volts = [this](unsigned ch) { return (analog_input ? analog_input(ch) : std::nullopt).value_or(0.0); };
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
  const unsigned sh = 4 * step_;
  Sequencer &q = seq_[n];
  const std::uint32_t code = sample(n, step_);
  if (q.op & (1u << sh)) {
    compare((q.dc >> sh) & 0x7, code);
  } else if (q.fifo.count == kDepth[n]) {
    ostat_ |= 1u << n;  // the result is lost
  } else {
    q.fifo.data[q.fifo.head] = code;
    q.fifo.head = (q.fifo.head + 1) % kDepth[n];
    ++q.fifo.count;
  }
  const std::uint32_t ctl = (q.ctl >> sh) & 0xF;
  if (ctl & ADC_SSCTL_IE) ris_ |= 1u << n;
  const bool last = step_ + 1 == kDepth[n];
  if ((ctl & ADC_SSCTL_END) || last) {
    // Without an end bit the sequence stops at its last step: a choice.
    if (!(ctl & ADC_SSCTL_END))
      report("sequence reached its last step without an end bit", ADC_O_SEQ + n * ADC_O_SEQ_STEP + ADC_O_X_SSCTL);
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
  for (const RegisterMap::Reg &r : RegisterMap::kBlock)
    if (r.field) this->*(r.field) = r.reset;
  for (Sequencer &q : seq_) {
    for (const RegisterMap::SeqReg &r : RegisterMap::kSeq)
      if (r.field) q.*(r.field) = r.reset;
    q.fifo = Fifo{};
  }
  dcctl_.fill(0);
  dccmp_.fill(0);
  pending_ = 0;
  active_ = -1;
  step_ = 0;
  update();
}

}  // namespace sim
