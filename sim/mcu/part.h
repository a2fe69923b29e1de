// A microcontroller built from its part table: the machine (core, bus,
// time), the ROM, system control, and one model per row of the table (GPIO
// ports, timers, UARTs, ADCs), each mapped at its base behind its clock gate
// and wired to its interrupt lines and pins. Models never call each other:
// every wire is a lambda set here. A second timer or UART is one more row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "regs/memmap.h"
#include "seam/image.h"
#include "sim/machine/machine.h"
#include "sim/models/adc.h"
#include "sim/models/gpio.h"
#include "sim/models/rom.h"
#include "sim/models/timer.h"
#include "sim/models/uart.h"

namespace sim {

// A pin, and the port-control function that routes a signal to it (none
// for an analog input).
struct PinFunction {
  char port;
  unsigned pin;
  unsigned function = 0;
};

// A GPIO port. Port n of a part's table is gated by bit n of the GPIO group.
struct GpioRow {
  char letter;
  std::uint32_t base;      // on the peripheral bus
  std::uint32_t ahb_base;  // on the fast bus; the same for a port on one bus only
  std::uint32_t vector;    // INT_...
};

// GPIO ports A-F: both parts have them, at the same addresses and on the
// same interrupts.
inline constexpr GpioRow kGpioPortsAToF[] = {
    {'A', GPIO_PORTA_BASE, GPIO_PORTA_AHB_BASE, INT_GPIOA}, {'B', GPIO_PORTB_BASE, GPIO_PORTB_AHB_BASE, INT_GPIOB},
    {'C', GPIO_PORTC_BASE, GPIO_PORTC_AHB_BASE, INT_GPIOC}, {'D', GPIO_PORTD_BASE, GPIO_PORTD_AHB_BASE, INT_GPIOD},
    {'E', GPIO_PORTE_BASE, GPIO_PORTE_AHB_BASE, INT_GPIOE}, {'F', GPIO_PORTF_BASE, GPIO_PORTF_AHB_BASE, INT_GPIOF},
};

// Rows of a table and then those of another, in one array.
template <class Row, std::size_t N, std::size_t M>
constexpr std::array<Row, N + M> concat(const Row (&a)[N], const Row (&b)[M]) {
  std::array<Row, N + M> rows{};
  for (std::size_t i = 0; i < N; ++i) rows[i] = a[i];
  for (std::size_t i = 0; i < M; ++i) rows[N + i] = b[i];
  return rows;
}

// The commit-protected pins of a port.
struct LockedPins {
  char port;
  std::uint8_t pins;
};

struct TimerRow {
  const char *name;
  std::uint32_t base, periph;  // periph: SYSCTL_PERIPH_..., its clock gate
  std::uint32_t vectors[2];    // subtimers A and B
  PinFunction outputs[2];      // their PWM outputs
};

struct UartRow {
  const char *name;
  std::uint32_t base, periph;
  PinFunction tx;  // the model transmits only and raises no interrupt
};

struct AdcRow {
  const char *name;
  std::uint32_t base, periph;
  std::uint32_t vectors[Adc::kSequencers];
  std::span<const PinFunction> inputs;  // by input number; the others have no pin and convert to 0
};

struct PartTable {
  const char *name;  // "KX5810"
  unsigned irq_count;
  std::uint32_t rom;          // which of the ROM list's routines the part has
  std::uint32_t flash_bytes;  // flash at FLASH_BASE
  std::uint32_t sram_bytes;   // SRAM at SRAM_BASE
  bool gpio_kx5810;           // the ports have the 12 mA, wake and drive-extension registers
  std::span<const GpioRow> gpio;
  std::span<const LockedPins> locked;
  std::span<const TimerRow> timers;
  std::span<const UartRow> uarts;
  std::span<const AdcRow> adcs;
};

// Port index of a port letter in a part's GPIO rows, or -1.
int gpio_index_in(std::span<const GpioRow> gpio, char letter);

template <class SysCtlModel>
class Part {
 public:
  Part(const Part &) = delete;
  Part &operator=(const Part &) = delete;

  Machine &machine() { return machine_; }
  const PartTable &table() const { return table_; }
  // The ROM's routines: those of the list that this part's ROM holds.
  void install_rom(const seam::RomRoutine *list, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
      if (list[i].parts & table_.rom) rom_.add(list[i].group_word, list[i].slot, list[i].entry, list[i].name);
  }

  SysCtlModel &sysctl() { return sysctl_; }
  GpioPort &gpio_index(unsigned index) { return *gpio_.at(index); }
  GpioPort &gpio(char letter);
  Timer &timer(unsigned n) { return *timers_.at(n); }
  Uart &uart(unsigned n) { return *uarts_.at(n); }
  Adc &adc(unsigned n) { return *adcs_.at(n); }
  // The pins the timers drive in PWM mode ("PL4", ...), timer by timer.
  std::vector<std::string> timer_output_pins() const {
    std::vector<std::string> pins;
    for (const TimerRow &row : table_.timers)
      for (const PinFunction &out : row.outputs) pins.push_back({'P', out.port, static_cast<char>('0' + out.pin)});
    return pins;
  }

  // What the board wires to a pin the part drives (a serial terminal on a
  // UART's TX pin): every change of its level, and the frames it carries
  // whole.
  void attach_line(char port, unsigned pin, SerialLineEnd &end);
  // Volts that outside parts put on a pin: what an analog input converts
  // while its pin is in analog mode. The board wires the value it keeps,
  // asked at every conversion, at its instant; a pin given none carries 0 V.
  void carry_volts(char port, unsigned pin, std::function<double()> volts);

 protected:
  explicit Part(const PartTable &table);

 private:
  unsigned port_index(char letter) const;  // of a port the part has
  void map(std::uint32_t base, Device &device, const std::string &name, std::uint32_t periph);
  void add_gpio(unsigned index, const GpioRow &row);
  void add_timer(const TimerRow &row);
  void add_uart(const UartRow &row);
  void add_adc(const AdcRow &row);
  std::function<void(bool)> drive(const PinFunction &pin);
  bool offer_frame(unsigned index, unsigned pin, const SerialFrame &frame);
  bool offer_pulses(unsigned index, unsigned pin) const;
  bool watched(unsigned index, unsigned pin) const { return (watched_[index] >> pin) & 1; }
  void listeners_changed();
  void set_irq(std::uint32_t vector, bool high);

  const PartTable &table_;
  Machine machine_;
  Rom rom_;
  SysCtlModel sysctl_;
  std::vector<std::unique_ptr<GpioPort>> gpio_;
  std::vector<std::unique_ptr<Timer>> timers_;
  std::vector<std::unique_ptr<Uart>> uarts_;
  std::vector<std::unique_ptr<Adc>> adcs_;
  struct Line {
    GpioPort *port;
    unsigned pin;
    SerialLineEnd *end;
  };
  std::vector<Line> lines_;
  // By port index, the pins some listener watches (asked again whenever a
  // listener comes or goes).
  std::vector<std::uint8_t> watched_;
  // By port index and pin, the volts the board puts there, or none.
  std::vector<std::array<std::function<double()>, GpioPort::kPins>> volts_;
};

}  // namespace sim
