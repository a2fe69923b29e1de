// The host core: handlers taken from the vector table at interrupt points,
// masking, priorities, nesting, tail-chaining, PendSV last, SVC, faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "seam/host_calls.h"
#include "sim/machine/host_core.h"
#include "sim/machine/machine.h"

namespace {

using sim::Machine;

// Handlers are plain functions with no access to the fixture, so what they record goes into this
// global. The fixture empties it for each test. Entries appear in the order handlers ran, which is
// what most expectations compare.
std::vector<std::string> g_log;
Machine *g_machine = nullptr;

// Handlers of the test's vector table: each records its entry.
template <unsigned N>
void record() {
  // N is the exception number, not the IRQ number: IRQ 0 logs "16", IRQ 3 logs "19".
  g_log.push_back(std::to_string(N));
}

// IRQ 0 handler that pends IRQ 1 (more urgent) and IRQ 2 (same priority)
// and records around it.
void nesting_handler() {
  g_log.push_back("16+");
  // Sets bits 1 and 2 of the set-pending register in one store. The store is itself an interrupt
  // point, so a more urgent IRQ 1 runs inside this call, before "16-" is logged.
  kx_bus_write(0xE000E200, (1u << 1) | (1u << 2), 4);
  g_log.push_back("16-");
}

// A handler that pends PendSV, as a kernel service called from an interrupt does.
void pendsv_request_handler() {
  g_log.push_back("17");
  // Bit 28 of the interrupt control and state register pends PendSV.
  kx_bus_write(0xE000ED04, 0x10000000, 4);
}

class HostCore : public ::testing::Test {
 protected:
  HostCore() : machine_(sim::MachineConfig{112}) {
    machine_.run_from(clock_);
    g_log.clear();
    g_machine = &machine_;
    // The array has no initializer, so every entry must be nulled before the core sees it. Entries
    // left null are the empty vectors of the test with exception 20.
    for (auto &h : table_) h = nullptr;
    table_[3] = record<3>;
    table_[11] = record<11>;
    table_[14] = record<14>;
    table_[15] = record<15>;
    table_[16] = record<16>;
    table_[17] = record<17>;
    table_[18] = record<18>;
    table_[19] = record<19>;
    // The core is handed the array itself. Tests replace entries after this call and expect the
    // new handlers to run.
    core_.set_vectors(table_, 128);
  }
  // Priorities are one byte each: exception 17 is at 0xE000E401, PendSV (14) at 0xE000ED22. The
  // system bank starts at exception 4, so lower numbers must not be passed.
  void priority(unsigned exception, std::uint8_t p) {
    if (exception >= 16)
      kx_bus_write(0xE000E400 + exception - 16, p, 1);
    else
      kx_bus_write(0xE000ED18 + exception - 4, p, 1);
  }
  // One register word covers 32 interrupts, so IRQ 35 would be bit 3 of the second word. Zero bits
  // change nothing, so no read is needed first.
  void enable(unsigned irq) { kx_bus_write(0xE000E100 + 4 * (irq / 32), 1u << (irq % 32), 4); }
  void pend(unsigned irq) { kx_bus_write(0xE000E200 + 4 * (irq / 32), 1u << (irq % 32), 4); }

  sim::Clock clock_{"system clock", 16'000'000};  // the processor's, changed by the tests
  Machine machine_;
  // Built from machine_, so it must stay declared after it.
  sim::HostCore core_{machine_};
  sim::Handler table_[128];
};

TEST_F(HostCore, PrimaskHoldsOffEveryConfigurableInterruptUntilCleared) {
  priority(16, 0x00);
  enable(0);
  kx_core_set_primask(1);
  pend(0);
  EXPECT_TRUE(g_log.empty());
  EXPECT_TRUE(machine_.exceptions().pending(16));
  kx_core_set_primask(0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"16"}));
  EXPECT_FALSE(machine_.exceptions().pending(16));
}

TEST_F(HostCore, BasepriMasksItsLevelAndBelowButNotMoreUrgent) {
  priority(16, 0xA0);
  priority(17, 0xE0);
  priority(18, 0x80);
  for (unsigned irq : {0u, 1u, 2u}) enable(irq);
  // Masks priority values of 0xA0 and above: 16 and 17 wait, while 18 at 0x80 still runs.
  kx_core_set_basepri(0xA0);
  for (unsigned irq : {0u, 1u, 2u}) pend(irq);
  EXPECT_EQ(g_log, (std::vector<std::string>{"18"}));
  // Zero switches the masking off rather than masking everything.
  kx_core_set_basepri(0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"18", "16", "17"}));
}

TEST_F(HostCore, DisabledInterruptStaysPendingUntilEnabled) {
  pend(3);
  EXPECT_TRUE(g_log.empty());
  enable(3);
  EXPECT_EQ(g_log, (std::vector<std::string>{"19"}));
}

TEST_F(HostCore, MostUrgentFirstAndLowerNumberFirstAtEqualPriority) {
  priority(16, 0x60);
  priority(17, 0x20);
  priority(18, 0x20);
  for (unsigned irq : {0u, 1u, 2u}) enable(irq);
  // Lets all three become pending before any is taken; otherwise 16 would run as soon as it was
  // pended and the order would prove nothing.
  kx_core_set_primask(1);
  for (unsigned irq : {0u, 1u, 2u}) pend(irq);
  kx_core_set_primask(0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"17", "18", "16"}));
}

TEST_F(HostCore, MoreUrgentInterruptNestsAndEqualPriorityTailChains) {
  table_[16] = nesting_handler;
  priority(16, 0x80);
  priority(17, 0x40);  // preempts the running handler
  priority(18, 0x80);  // waits for it to return
  for (unsigned irq : {0u, 1u, 2u}) enable(irq);
  pend(0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"16+", "17", "16-", "18"}));
  EXPECT_TRUE(machine_.exceptions().active_stack().empty());
}

TEST_F(HostCore, PendSVRunsOnlyAfterEveryMoreUrgentHandler) {
  table_[17] = pendsv_request_handler;
  priority(14, 0xE0);
  priority(17, 0xA0);
  priority(18, 0xC0);
  enable(1);
  enable(2);
  // Without the mask, IRQ 1's handler would run alone and its PendSV would follow before IRQ 2 was
  // even pended.
  kx_core_set_primask(1);
  pend(1);
  pend(2);
  kx_core_set_primask(0);
  // The request from IRQ 1's handler waits for IRQ 2 at 0xC0, then PendSV.
  EXPECT_EQ(g_log, (std::vector<std::string>{"17", "18", "14"}));
}

TEST_F(HostCore, EmptyVectorEntryIsReportedOnceAndTheExceptionDropped) {
  priority(20, 0x20);  // IRQ 4: no handler in the table
  enable(4);
  machine_.nvic().set_irq_line(4, true);  // and its line stays high
  // Each access is another interrupt point at which the high line could raise the exception again;
  // there must still be only one report.
  kx_bus_read(0xE000E100, 4);
  kx_bus_read(0xE000E100, 4);
  EXPECT_EQ(machine_.diagnostics(), (std::vector<std::string>{"exception 20 taken with an empty vector entry"}));
  EXPECT_FALSE(machine_.exceptions().pending(20));
  EXPECT_TRUE(machine_.exceptions().active_stack().empty());
  enable(0);  // the core goes on taking the others
  pend(0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"16"}));
}

TEST_F(HostCore, ExceptionReturnInThreadModeIsReported) {
  kx_core_exception_return();
  EXPECT_EQ(machine_.diagnostics(), (std::vector<std::string>{"exception return in thread mode"}));
}

TEST_F(HostCore, UnmappedAccessIsABusFaultTakenAsHardFault) {
  kx_bus_read(0x40080000, 4);
  ASSERT_FALSE(machine_.diagnostics().empty());
  EXPECT_NE(machine_.diagnostics().back().find("0x40080000"), std::string::npos);
  EXPECT_EQ(g_log, (std::vector<std::string>{"3"}));
}

TEST_F(HostCore, HardFaultPreemptsEvenWithPrimaskSet) {
  // PRIMASK holds off configurable priorities only, and HardFault's is fixed above them.
  kx_core_set_primask(1);
  kx_bus_write(0x50000000, 1, 4);
  EXPECT_EQ(g_log, (std::vector<std::string>{"3"}));
}

TEST_F(HostCore, SvcIsTakenAtOnceOrEscalatesWhenMasked) {
  kx_core_svc(0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"11"}));
  // SVC is synchronous and cannot wait for the mask to clear, so the second call ends in HardFault
  // (3).
  kx_core_set_primask(1);
  kx_core_svc(0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"11", "3"}));
}

TEST_F(HostCore, SyscallFromTooUrgentAHandlerIsReported) {
  static Machine *s;
  s = &machine_;
  table_[16] = [] { kx_core_check_syscall_priority("xQueueGiveFromISR", 0xA0); };
  table_[17] = [] { kx_core_check_syscall_priority("xQueueGiveFromISR", 0xA0); };
  priority(16, 0x00);
  priority(17, 0xA0);
  enable(0);
  enable(1);
  // Priority 0xA0 equals the limit and is allowed; only the handler at 0x00, more urgent than the
  // limit, is reported.
  pend(1);
  EXPECT_TRUE(machine_.diagnostics().empty());
  pend(0);
  ASSERT_EQ(machine_.diagnostics().size(), 1u);
  EXPECT_NE(machine_.diagnostics()[0].find("xQueueGiveFromISR called from exception 16 at priority 0x00"),
            std::string::npos);
  (void)s;
}

TEST_F(HostCore, WaitSkipsToTheNextEvent) {
  clock_.set_hz(120'000'000);
  priority(15, 0xE0);
  // 120,000 clocks at 120 MHz make a 1 ms period. The write to the current value that follows
  // clears it, so counting starts from the reload, and 7 enables the counter with its interrupt on
  // the processor clock.
  kx_bus_write(0xE000E014, 119999, 4);
  kx_bus_write(0xE000E018, 0, 4);
  kx_bus_write(0xE000E010, 7, 4);
  // Read after SysTick was started, so slightly less than a full period may remain; hence the
  // lower bound of 999 us.
  const sim::Time before = machine_.now();
  kx_core_wait();
  EXPECT_EQ(g_log, (std::vector<std::string>{"15"}));
  EXPECT_GE(machine_.now() - before, sim::from_us(999));
  EXPECT_LE(machine_.now() - before, sim::from_us(1000));
}

TEST_F(HostCore, LongComputationTakesEveryTickOnTheWay) {
  clock_.set_hz(120'000'000);
  priority(15, 0xE0);
  kx_bus_write(0xE000E014, 11999, 4);  // 100 us
  kx_bus_write(0xE000E018, 0, 4);
  kx_bus_write(0xE000E010, 7, 4);
  // 1,200,000 cycles over a period of 12,000 give exactly 100 ticks, none merged or lost.
  kx_core_cycles(120000 * 10);  // 10 ms of computation without a bus access
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "15"), 100);
}

// Firmware that counts the passes of its idle loop.
int g_idle_passes = 0;
// Never returns, as a reset handler does not; run_until has to regain control by itself when its
// time is up.
void idle_loop() {
  for (;;) {
    ++g_idle_passes;
    kx_core_wait();
  }
}

TEST_F(HostCore, WaitInARunGoesOnPastWakesThatTakeNothing) {
  priority(16, 0x40);
  enable(0);
  g_idle_passes = 0;
  table_[1] = idle_loop;
  const sim::Time t0 = machine_.now();
  // The two quiet events pend nothing, so the wait must not return for them; if every event ended
  // it, the loop would count four passes instead of two. The events are locals and have all fired
  // by 30 us, before they go out of scope.
  sim::Event quiet_a([] {}), quiet_b([] {}), raise([this] { machine_.exceptions().pend(16); });
  machine_.scheduler().arm(quiet_a, t0 + sim::from_us(10));
  machine_.scheduler().arm(quiet_b, t0 + sim::from_us(20));
  machine_.scheduler().arm(raise, t0 + sim::from_us(30));
  machine_.run_until(t0 + sim::from_us(50));
  EXPECT_EQ(g_log, (std::vector<std::string>{"16"}));
  EXPECT_EQ(g_idle_passes, 2);  // from reset, and after the handler
  EXPECT_EQ(machine_.now(), t0 + sim::from_us(50));
}

}  // namespace
