/*
 * Reports results through semihosting and drives the timers and interrupt controller by direct
 * register writes. A test calls start first: it sets the free-running counter that now reads and
 * arms timer 1 as the deadline, whose interrupt ends the run as a failure. The verdict functions
 * print and then ask the emulator to exit, so they do not return. The other two timers give tests
 * periodic interrupts, and each is stopped before it is reprogrammed.
 */
#include "harness.h"

#include "regs/nvic.h"
#include "seam/hw.h"

namespace {

constexpr uint32_t kTimer0 = 0x40000000;
constexpr uint32_t kTimer1 = 0x40001000;
constexpr uint32_t TIMER_CTRL = 0x0, TIMER_VALUE = 0x4, TIMER_RELOAD = 0x8, TIMER_INTCLEAR = 0xC;
constexpr uint32_t TIMER_CTRL_EN = 1u << 0, TIMER_CTRL_IRQEN = 1u << 3;
constexpr unsigned kTimer1Irq = 9;

constexpr uint32_t kDualTimer = 0x40002000;  // channel 1
constexpr uint32_t DUAL_LOAD = 0x00, DUAL_CONTROL = 0x08, DUAL_INTCLR = 0x0C, DUAL_BGLOAD = 0x18;
// Enabled, periodic, interrupt on, 32-bit, no prescaler.
constexpr uint32_t DUAL_CONTROL_PERIODIC_32 = (1u << 7) | (1u << 6) | (1u << 5) | (1u << 1);
// The dual timer's second counter: 32 bits, free-running, no interrupt.
constexpr uint32_t kDualTimer2 = 0x40002020;
constexpr uint32_t DUALTIMER_LOAD = 0x00, DUALTIMER_VALUE = 0x04, DUALTIMER_CTRL = 0x08;
constexpr uint32_t DUALTIMER_CTRL_EN = 1u << 7, DUALTIMER_CTRL_32BIT = 1u << 1;

constexpr uint32_t SYS_WRITE0 = 0x04;
constexpr uint32_t SYS_GET_CMDLINE = 0x15;
constexpr uint32_t SYS_EXIT = 0x18;
constexpr uint32_t ADP_Stopped_ApplicationExit = 0x20026;
constexpr uint32_t ADP_Stopped_RunTimeErrorUnknown = 0x20023;

uint32_t semihost(uint32_t op, const void *arg) {
  register uint32_t r0 __asm("r0") = op;
  register const void *r1 __asm("r1") = arg;
  // The host reads memory through r1, so the memory clobber makes pending stores land before the
  // trap; r0 carries the operation in and the result out.
  __asm volatile("bkpt 0xAB" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
}

[[noreturn]] void exit_with(uint32_t reason) {
  // This operation takes the reason code itself in r1, not an address.
  semihost(SYS_EXIT, reinterpret_cast<const void *>(reason));
  for (;;) __asm volatile("" ::: "memory");
}

}  // namespace

namespace kxt {

void puts(const char *s) { semihost(SYS_WRITE0, s); }

void put_u32(uint32_t v) {
  // The largest value, 4294967295, needs ten digits and a terminator.
  char buf[12];
  char *p = buf + sizeof buf;
  *--p = '\0';
  // Digits are written from the end backwards: 305 stores 5, 0, 3. Testing after the first digit
  // makes 0 print as "0".
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  puts(p);
}

void line(const char *name, uint32_t value, const char *unit) {
  puts(name);
  puts(": ");
  put_u32(value);
  puts(" ");
  puts(unit);
  puts("\n");
}

void pass() {
  puts("PASS\n");
  exit_with(ADP_Stopped_ApplicationExit);
}

void fail(const char *why) {
  // Masks interrupts so that no task switch or deadline failure breaks into the message.
  __asm volatile("cpsid i" ::: "memory");
  puts("FAIL: ");
  puts(why);
  puts("\n");
  exit_with(ADP_Stopped_RunTimeErrorUnknown);
}

void start(uint32_t deadline_counts) {
  hw::write32(kDualTimer2 + DUALTIMER_CTRL, 0);
  hw::write32(kDualTimer2 + DUALTIMER_LOAD, 0xFFFFFFFF);
  hw::write32(kDualTimer2 + DUALTIMER_CTRL, DUALTIMER_CTRL_EN | DUALTIMER_CTRL_32BIT);
  hw::write32(kTimer1 + TIMER_CTRL, 0);
  hw::write32(kTimer1 + TIMER_RELOAD, deadline_counts);
  hw::write32(kTimer1 + TIMER_VALUE, deadline_counts);
  irq_enable(kTimer1Irq, 0x00);
  hw::write32(kTimer1 + TIMER_CTRL, TIMER_CTRL_EN | TIMER_CTRL_IRQEN);
}

// The counter runs down from 0xFFFFFFFF, so a reading of 0xFFFFFF9B means 100 counts. Unsigned
// differences between two calls stay right across one wrap.
uint32_t now() { return 0xFFFFFFFFu - hw::read32(kDualTimer2 + DUALTIMER_VALUE); }

void irq_enable(unsigned irq, uint8_t priority) {
  // The priority goes in before the enable, or a pending request could be taken at the old one.
  // Priorities are one byte per interrupt, enables one bit: interrupt 40 uses byte 40, and bit 8
  // of the second word.
  hw::write8(NVIC_BASE + NVIC_O_IPR + irq, priority);
  hw::write32(NVIC_BASE + NVIC_O_ISER + 4 * (irq / 32), 1u << (irq % 32));
}

void irq_disable(unsigned irq) {
  hw::write32(NVIC_BASE + NVIC_O_ICER + 4 * (irq / 32), 1u << (irq % 32));
  // Disabling alone leaves a pending request, which would fire at the next enable.
  hw::write32(NVIC_BASE + NVIC_O_ICPR + 4 * (irq / 32), 1u << (irq % 32));
}

void irq_pend(unsigned irq) { hw::write32(NVIC_BASE + NVIC_O_ISPR + 4 * (irq / 32), 1u << (irq % 32)); }

uint32_t basepri() {
  uint32_t v;
  __asm volatile("mrs %0, basepri" : "=r"(v));
  return v;
}
uint32_t primask() {
  uint32_t v;
  __asm volatile("mrs %0, primask" : "=r"(v));
  return v;
}
uint32_t ipsr() {
  uint32_t v;
  __asm volatile("mrs %0, ipsr" : "=r"(v));
  return v;
}

void timer0_periodic(uint32_t counts) {
  hw::write32(kTimer0 + TIMER_CTRL, 0);
  hw::write32(kTimer0 + TIMER_RELOAD, counts);
  // Loading the count as well makes the first period full length.
  hw::write32(kTimer0 + TIMER_VALUE, counts);
  hw::write32(kTimer0 + TIMER_CTRL, TIMER_CTRL_EN | TIMER_CTRL_IRQEN);
}

void timer0_clear() { hw::write32(kTimer0 + TIMER_INTCLEAR, 1); }

void timer0_reload(uint32_t counts) { hw::write32(kTimer0 + TIMER_RELOAD, counts); }

void timer0_stop() {
  hw::write32(kTimer0 + TIMER_CTRL, 0);
  // This clears the timer's own flag; a request already pending in the NVIC remains, so noise_off
  // clears that separately.
  timer0_clear();
}

void dualtimer_periodic(uint32_t counts) {
  hw::write32(kDualTimer + DUAL_CONTROL, 0);
  hw::write32(kDualTimer + DUAL_LOAD, counts);
  hw::write32(kDualTimer + DUAL_CONTROL, DUAL_CONTROL_PERIODIC_32);
}

void dualtimer_clear() { hw::write32(kDualTimer + DUAL_INTCLR, 1); }

void dualtimer_reload(uint32_t counts) { hw::write32(kDualTimer + DUAL_BGLOAD, counts); }

void dualtimer_stop() {
  hw::write32(kDualTimer + DUAL_CONTROL, 0);
  dualtimer_clear();
}

const char *command_line() {
  // Static because the returned pointer leads into it; the next call overwrites it.
  static char text[128];
  struct {
    char *buffer;
    uint32_t length;
  } block = {text, sizeof text};
  if (semihost(SYS_GET_CMDLINE, &block) != 0) return "";
  // The first word is the program's name.
  const char *p = text;
  while (*p != '\0' && *p != ' ') ++p;
  while (*p == ' ') ++p;
  // A name without arguments leaves p at the terminator, giving an empty string.
  return p;
}

}  // namespace kxt

extern "C" void Irq9_Handler(void) { kxt::fail("time-out"); }
