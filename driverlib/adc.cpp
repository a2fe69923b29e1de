/*
 * Programs the ADC's sample sequencers by register reads and writes. A caller sets a sequencer's
 * trigger and priority, describes its steps, enables it, starts it by its trigger, then watches
 * the status and drains the FIFO. Trigger, priority, enable and interrupt bits share registers
 * between sequencers, so those updates read, change one field and write back; they take no lock,
 * and callers in different contexts must not interleave them.
 */
#include "driverlib/adc.h"

#include "regs/adc.h"
#include "seam/hw.h"

namespace {

// Registers of sequencer n's block.
constexpr uint32_t seq(uint32_t ui32Base, uint32_t ui32SequenceNum, uint32_t ui32Offset) {
  return ui32Base + ADC_O_SEQ + ADC_O_SEQ_STEP * ui32SequenceNum + ui32Offset;
}

// The FIFO holds at most this many results, whatever the sequencer.
constexpr uint32_t kMaxResults = 8;

}  // namespace

extern "C" void ADCSequenceConfigure(uint32_t ui32Base, uint32_t ui32SequenceNum, uint32_t ui32Trigger,
                                     uint32_t ui32Priority) {
  // Trigger and priority both use four bits per sequencer: sequencer 2 has shift 8, bits 11:8.
  const uint32_t sh = 4 * ui32SequenceNum;
  hw::write32(ui32Base + ADC_O_EMUX, (hw::read32(ui32Base + ADC_O_EMUX) & ~(0xFu << sh)) | ((ui32Trigger & 0xF) << sh));
  hw::write32(ui32Base + ADC_O_SSPRI,
              (hw::read32(ui32Base + ADC_O_SSPRI) & ~(0xFu << sh)) | ((ui32Priority & 0x3) << sh));
  const uint32_t t = ui32Trigger & 0xF;
  // For a PWM trigger, bits 5:4 of the trigger word go to a second register with one byte per PWM
  // code. The second code gives shp 8, so they land in bits 13:12. Other triggers leave that
  // register alone.
  if (t >= ADC_EMUX_PWM_FIRST && t <= ADC_EMUX_PWM_LAST) {
    const uint32_t shp = 8 * (t - ADC_EMUX_PWM_FIRST);
    hw::write32(ui32Base + ADC_O_TSSEL,
                (hw::read32(ui32Base + ADC_O_TSSEL) & ~(0x30u << shp)) | ((ui32Trigger & 0x30) << shp));
  }
}

extern "C" void ADCSequenceStepConfigure(uint32_t ui32Base, uint32_t ui32SequenceNum, uint32_t ui32Step,
                                         uint32_t ui32Config) {
  // Each step has a nibble at the same position in all the registers below; step 3 uses bits
  // 15:12.
  const uint32_t sh = 4 * ui32Step;
  const uint32_t mux = seq(ui32Base, ui32SequenceNum, ADC_O_X_SSMUX);
  const uint32_t emux = seq(ui32Base, ui32SequenceNum, ADC_O_X_SSEMUX);
  const uint32_t ctl = seq(ui32Base, ui32SequenceNum, ADC_O_X_SSCTL);
  const uint32_t tsh = seq(ui32Base, ui32SequenceNum, ADC_O_X_SSTSH);
  const uint32_t op = seq(ui32Base, ui32SequenceNum, ADC_O_X_SSOP);
  const uint32_t dc = seq(ui32Base, ui32SequenceNum, ADC_O_X_SSDC);
  hw::write32(mux, (hw::read32(mux) & ~(0xFu << sh)) | ((ui32Config & 0xF) << sh));
  hw::write32(emux, (hw::read32(emux) & ~(0xFu << sh)) | (((ui32Config >> ADC_STEP_EMUX_S) & 0xF) << sh));
  hw::write32(ctl, (hw::read32(ctl) & ~(0xFu << sh)) | (((ui32Config >> ADC_STEP_CTL_S) & 0xF) << sh));
  hw::write32(tsh, (hw::read32(tsh) & ~(0xFu << sh)) | (((ui32Config >> ADC_STEP_TSH_S) & 0xF) << sh));
  // The whole nibble is tested, since its top bit marks a comparator and so tells comparator 0
  // from the FIFO. Comparator 2 is coded 0xA, and masking with 0x7 leaves 2. The comparator number
  // is written before the step is switched over to it.
  if ((ui32Config & (0xFu << ADC_STEP_DC_S)) == 0) {
    hw::write32(op, hw::read32(op) & ~(1u << sh));
  } else {
    hw::write32(dc, (hw::read32(dc) & ~(0xFu << sh)) | (((ui32Config >> ADC_STEP_DC_S) & 0x7) << sh));
    hw::write32(op, hw::read32(op) | (1u << sh));
  }
}

extern "C" void ADCSequenceEnable(uint32_t ui32Base, uint32_t ui32SequenceNum) {
  hw::write32(ui32Base + ADC_O_ACTSS, hw::read32(ui32Base + ADC_O_ACTSS) | (1u << ui32SequenceNum));
}

extern "C" void ADCSequenceDisable(uint32_t ui32Base, uint32_t ui32SequenceNum) {
  hw::write32(ui32Base + ADC_O_ACTSS, hw::read32(ui32Base + ADC_O_ACTSS) & ~(1u << ui32SequenceNum));
}

// The low four bits select the sequencer; bits 31:16 of the argument pass unchanged into the
// register, so a caller can OR flags onto the number.
extern "C" void ADCProcessorTrigger(uint32_t ui32Base, uint32_t ui32SequenceNum) {
  hw::write32(ui32Base + ADC_O_PSSI,
              hw::read32(ui32Base + ADC_O_PSSI) | (ui32SequenceNum & 0xFFFF0000) | (1u << (ui32SequenceNum & 0xF)));
}

extern "C" int32_t ADCSequenceDataGet(uint32_t ui32Base, uint32_t ui32SequenceNum, uint32_t *pui32Buffer) {
  uint32_t ui32Count = 0;
  for (;;) {
    // Empty is checked before each FIFO read, so an empty FIFO returns 0 and leaves the buffer
    // untouched. The count check stops the loop at eight even if new results keep arriving.
    if (hw::read32(seq(ui32Base, ui32SequenceNum, ADC_O_X_SSFSTAT)) & ADC_SSFSTAT_EMPTY) break;
    if (ui32Count == kMaxResults) break;
    pui32Buffer[ui32Count] = hw::read32(seq(ui32Base, ui32SequenceNum, ADC_O_X_SSFIFO));
    ui32Count++;
  }
  return static_cast<int32_t>(ui32Count);
}

extern "C" uint32_t ADCIntStatus(uint32_t ui32Base, uint32_t ui32SequenceNum, bool bMasked) {
  // Selects bits n and 16 + n together; sequencer 1 gives mask 0x20002.
  if (bMasked) return hw::read32(ui32Base + ADC_O_ISC) & (0x10001u << ui32SequenceNum);
  uint32_t t = hw::read32(ui32Base + ADC_O_RIS) & (ADC_RIS_INRDC | (1u << ui32SequenceNum));
  // The comparator flag shows as bits 19:16 other than 16 + n.
  if (t & ADC_RIS_INRDC) t = (t | 0xF0000) & ~(0x10000u << ui32SequenceNum);
  return t;
}

// Writes a single one without reading first: writing back a read value would also clear other
// sequencers' pending flags.
extern "C" void ADCIntClear(uint32_t ui32Base, uint32_t ui32SequenceNum) {
  hw::write32(ui32Base + ADC_O_ISC, 1u << ui32SequenceNum);
}

// The flag is cleared before the interrupt is unmasked, so that an old conversion does not fire it
// at once.
extern "C" void ADCIntEnable(uint32_t ui32Base, uint32_t ui32SequenceNum) {
  hw::write32(ui32Base + ADC_O_ISC, 1u << ui32SequenceNum);
  hw::write32(ui32Base + ADC_O_IM, hw::read32(ui32Base + ADC_O_IM) | (1u << ui32SequenceNum));
}

extern "C" void ADCIntDisable(uint32_t ui32Base, uint32_t ui32SequenceNum) {
  hw::write32(ui32Base + ADC_O_IM, hw::read32(ui32Base + ADC_O_IM) & ~(1u << ui32SequenceNum));
}
