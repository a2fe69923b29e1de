// The exception engine through the interface a core drives: acknowledge,
// exception return, the preemption checks, SVC and the syscall ceiling.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "regs/scb.h"
#include "sim/core/scheduler.h"
#include "sim/cortex/exception_engine.h"

namespace {

using sim::ExceptionEngine;
// The answer of acknowledge() when nothing can be taken, and of most_urgent_pending() when no
// enabled exception waits.
constexpr unsigned kNone = ExceptionEngine::kNone;

// Fixture for the tests below. GoogleTest builds a new one for each test, so an engine starts with
// nothing pending or active and an empty diagnostics list. The tests play the core: they
// acknowledge, pretend the handler ran, and return.
class Engine : public ::testing::Test {
 protected:
  Engine() : engine_(112, [this](const std::string &t) { diagnostics_.push_back(t); }) {}

  // Exception n pending at priority p (an interrupt is enabled too).
  void pend(unsigned n, std::uint8_t p) {
    // The priority goes in before the pend, so the exception is ranked correctly as soon as it
    // waits. For NMI and HardFault the byte has no effect, as their priorities are fixed.
    engine_.set_priority_byte(n, p);
    if (n >= ExceptionEngine::kIrq0) engine_.set_enabled(n, true);
    engine_.pend(n);
  }
  // What a core does: take what can preempt, run each handler to its end.
  std::vector<unsigned> drain() {
    std::vector<unsigned> order;
    // Each handler returns before the next acknowledge, so nothing nests here and a less urgent
    // exception gets its turn too. The loop ends at kNone, which can leave disabled or masked
    // exceptions still pending.
    for (unsigned n; (n = engine_.acknowledge()) != kNone;) {
      order.push_back(n);
      engine_.exception_return(n);
    }
    return order;
  }

  // The active exceptions, outermost first, as a vector to compare.
  std::vector<unsigned> active_stack() const {
    const auto stack = engine_.active_stack();
    return {stack.begin(), stack.end()};
  }

  // Declared before engine_, whose report callback appends here, so the list is built first and
  // destroyed last.
  std::vector<std::string> diagnostics_;
  ExceptionEngine engine_;
};

struct Pending {
  unsigned exception;
  std::uint8_t priority;
};
// One row of the table: what is pending, the raw mask values, and the exception that must be
// taken, or kNone if all must wait.
struct AckCase {
  const char *name;
  std::vector<Pending> pending;
  std::uint32_t primask, basepri;
  unsigned expected;
};

// Engine is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class Acknowledge : public Engine, public ::testing::WithParamInterface<AckCase> {};

TEST_P(Acknowledge, TakesTheMostUrgentPendingOneThatCanPreempt) {
  const AckCase &c = GetParam();
  for (const Pending &p : c.pending) pend(p.exception, p.priority);
  engine_.set_primask(c.primask);
  engine_.set_basepri(c.basepri);
  // Asked before acknowledge(), which changes the state it reports on. The two must agree:
  // can_preempt() is true exactly when acknowledge() takes something.
  EXPECT_EQ(engine_.can_preempt(), c.expected != kNone);
  const unsigned n = engine_.acknowledge();
  EXPECT_EQ(n, c.expected);
  if (n == kNone) {
    EXPECT_TRUE(engine_.active_stack().empty());
    // A refusal must not lose the request: whatever the masks held off is still pending for later.
    for (const Pending &p : c.pending) EXPECT_TRUE(engine_.pending(p.exception)) << p.exception;
  } else {
    EXPECT_EQ(active_stack(), std::vector<unsigned>{n});
    EXPECT_EQ(engine_.ipsr(), n);
    EXPECT_FALSE(engine_.pending(n));
  }
}

// A lower value is more urgent, and an equal one does not preempt. BASEPRI keeps its top three
// bits: 0xBF becomes 0xA0 and holds off 16 at 0xA0, while 0x1F becomes 0, which means no mask, so
// 16 at 0xE0 is taken. PRIMASK raises the execution priority to 0, which stops even priority 0x00
// but not HardFault at -1 or NMI at -2.
INSTANTIATE_TEST_SUITE_P(
    Cases, Acknowledge,
    ::testing::Values(
        AckCase{"NothingPending", {}, 0, 0, kNone},
        AckCase{"MostUrgentFirst", {{16, 0x60}, {17, 0x20}, {18, 0x40}}, 0, 0, 17},
        AckCase{"LowerNumberAtEqualPriority", {{18, 0x20}, {17, 0x20}}, 0, 0, 17},
        AckCase{"SystemExceptionBeforeInterruptAtEqualPriority", {{20, 0x40}, {EXC_SVCALL, 0x40}}, 0, 0, EXC_SVCALL},
        AckCase{"PendSVAfterAMoreUrgentInterrupt", {{EXC_PENDSV, 0xE0}, {40, 0xC0}}, 0, 0, 40},
        AckCase{"PrimaskMasksPriorityZero", {{16, 0x00}, {EXC_SYSTICK, 0x00}}, 1, 0, kNone},
        AckCase{"PrimaskLeavesHardFault", {{16, 0x00}, {EXC_HARDFAULT, 0}}, 1, 0, EXC_HARDFAULT},
        AckCase{"PrimaskLeavesNmi", {{EXC_NMI, 0}, {EXC_HARDFAULT, 0}}, 1, 0, EXC_NMI},
        AckCase{"BasepriMasksItsOwnLevel", {{16, 0xA0}, {17, 0xE0}}, 0, 0xA0, kNone},
        AckCase{"BasepriLeavesMoreUrgent", {{16, 0xA0}, {18, 0x80}}, 0, 0xA0, 18},
        AckCase{"BasepriKeepsOnlyImplementedBits", {{16, 0xA0}}, 0, 0xBF, kNone},
        AckCase{"BasepriBelowThreeBitsIsNoMask", {{16, 0xE0}}, 0, 0x1F, 16}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Engine, DisabledInterruptIsPassedOverAndCountsForNothing) {
  pend(16, 0x00);
  // Must follow pend(), which enables the interrupt. The request itself stays latched.
  engine_.set_enabled(16, false);
  pend(17, 0x80);
  EXPECT_EQ(engine_.most_urgent_pending(), 17u);
  EXPECT_EQ(engine_.acknowledge(), 17u);
  EXPECT_EQ(engine_.acknowledge(), kNone);
  engine_.exception_return(17);
  // any_pending() leaves out disabled interrupts, while pending(16) still shows the latched
  // request. Enabling 16 is enough to make it count, with no second pend.
  EXPECT_FALSE(engine_.any_pending());
  EXPECT_TRUE(engine_.pending(16));
  engine_.set_enabled(16, true);
  EXPECT_TRUE(engine_.any_pending());
  EXPECT_EQ(engine_.acknowledge(), 16u);
}

TEST_F(Engine, MaskedPendingIsSeenButCannotPreempt) {
  pend(16, 0x40);
  engine_.set_primask(1);
  EXPECT_TRUE(engine_.any_pending());
  EXPECT_FALSE(engine_.can_preempt());
  EXPECT_EQ(engine_.most_urgent_pending(), 16u);  // what ICSR shows, masks aside
  engine_.set_primask(0);
  engine_.set_basepri(0x40);
  EXPECT_TRUE(engine_.any_pending());
  EXPECT_FALSE(engine_.can_preempt());
  // BASEPRI masks its own level and everything less urgent, so 0x40 held off the interrupt at
  // 0x40, but 0x60 lets it through.
  engine_.set_basepri(0x60);
  EXPECT_TRUE(engine_.can_preempt());
}

TEST_F(Engine, NestingPreemptsOnlyWhenMoreUrgentAndReturnsRestorePriority) {
  EXPECT_EQ(engine_.execution_priority(), ExceptionEngine::kThreadPriority);
  pend(16, 0x80);
  ASSERT_EQ(engine_.acknowledge(), 16u);
  EXPECT_EQ(engine_.execution_priority(), 0x80);
  pend(17, 0x80);  // equal: waits
  EXPECT_EQ(engine_.acknowledge(), kNone);
  pend(18, 0x40);  // more urgent: nests
  ASSERT_EQ(engine_.acknowledge(), 18u);
  EXPECT_EQ(engine_.execution_priority(), 0x40);
  EXPECT_EQ(active_stack(), (std::vector<unsigned>{16, 18}));
  // The execution priority is the more urgent of the active handlers and BASEPRI: 0x20 wins over
  // the 0x40 of handler 18. It is cleared again below, or it would hide the drop back to 0x80 when
  // 18 returns.
  engine_.set_basepri(0x20);
  EXPECT_EQ(engine_.execution_priority(), 0x20);
  engine_.set_basepri(0);
  engine_.exception_return(18);
  EXPECT_EQ(engine_.execution_priority(), 0x80);
  EXPECT_EQ(engine_.ipsr(), 16u);
  EXPECT_EQ(engine_.acknowledge(), kNone);  // 17 still waits for 16
  engine_.exception_return(16);
  EXPECT_EQ(engine_.execution_priority(), ExceptionEngine::kThreadPriority);
  EXPECT_EQ(engine_.acknowledge(), 17u);  // tail-chained
  EXPECT_TRUE(diagnostics_.empty());
}

TEST_F(Engine, TailChainsInPriorityOrderWithPendSVLast) {
  pend(EXC_PENDSV, 0xE0);
  pend(16, 0x80);
  pend(17, 0x40);
  pend(18, 0x80);
  pend(EXC_SVCALL, 0xC0);
  pend(EXC_SYSTICK, 0xC0);
  // Urgency decides first, then the exception number, whatever the order of pending: 17 at 0x40,
  // then 16 and 18 at 0x80, then SVCall (11) and SysTick (15) at 0xC0, and last PendSV at 0xE0.
  EXPECT_EQ(drain(), (std::vector<unsigned>{17, 16, 18, EXC_SVCALL, EXC_SYSTICK, EXC_PENDSV}));
  EXPECT_TRUE(engine_.active_stack().empty());
  EXPECT_FALSE(engine_.any_pending());
}

TEST_F(Engine, PendSVRequestedFromAHandlerWaitsForEveryMoreUrgentOne) {
  // Sets the priority alone, without the fixture's pend(), because the request has to come later,
  // from inside handler 17.
  engine_.set_priority_byte(EXC_PENDSV, 0xE0);
  pend(17, 0xA0);
  pend(18, 0xC0);
  ASSERT_EQ(engine_.acknowledge(), 17u);
  engine_.pend(EXC_PENDSV);  // the handler asks for a context switch
  engine_.exception_return(17);
  EXPECT_EQ(drain(), (std::vector<unsigned>{18, EXC_PENDSV}));
}

TEST_F(Engine, ReturnTellsTheWiringAfterTheExceptionIsInactive) {
  std::vector<std::pair<unsigned, unsigned>> returns;  // number, IPSR seen
  engine_.returned = [&](unsigned n) { returns.push_back({n, engine_.ipsr()}); };
  pend(16, 0x80);
  ASSERT_EQ(engine_.acknowledge(), 16u);
  pend(17, 0x40);
  ASSERT_EQ(engine_.acknowledge(), 17u);
  engine_.exception_return(17);
  engine_.exception_return(16);
  // The hook reads IPSR during the call, so the pairs prove the order: the return of 17 already
  // sees 16, and the return of 16 sees 0, thread mode. Were the hook called too early, it would
  // see the returning exception's own number.
  EXPECT_EQ(returns, (std::vector<std::pair<unsigned, unsigned>>{{17, 16}, {16, 0}}));
}

TEST_F(Engine, DiscardLeavesTheExceptionNeitherActiveNorPendingNorReturned) {
  int returns = 0;
  engine_.returned = [&](unsigned) { ++returns; };
  pend(16, 0x80);
  ASSERT_EQ(engine_.acknowledge(), 16u);
  // Unlike exception_return(), this drops the active exception without calling the returned hook,
  // and does not make it pending again.
  engine_.discard(16);
  EXPECT_TRUE(engine_.active_stack().empty());
  EXPECT_FALSE(engine_.pending(16));
  EXPECT_EQ(returns, 0);
}

TEST_F(Engine, ReturnThatIsNotTheInnermostIsReportedAndChangesNothing) {
  int returns = 0;
  engine_.returned = [&](unsigned) { ++returns; };
  engine_.exception_return(16);
  pend(16, 0x80);
  ASSERT_EQ(engine_.acknowledge(), 16u);
  pend(17, 0x40);
  ASSERT_EQ(engine_.acknowledge(), 17u);
  // 16 is active but lies under 17. Popping it would break the nesting, so the stack must stay as
  // it is and the hook silent.
  engine_.exception_return(16);
  EXPECT_EQ(active_stack(), (std::vector<unsigned>{16, 17}));
  EXPECT_EQ(returns, 0);
  EXPECT_EQ(diagnostics_, (std::vector<std::string>{"exception return in thread mode",
                                                    "return from exception 16 while exception 17 is the "
                                                    "innermost active one"}));
}

TEST_F(Engine, SvcPendsSVCallOrEscalatesToHardFaultWhereItCannotPreempt) {
  struct Case {
    const char *name;
    std::uint32_t primask;
    int handler_priority;  // -1: thread mode
    bool escalates;
  };
  // SVCall sits at 0x40 and must be strictly more urgent than the execution priority. Against a
  // handler at 0x80 it is pended; against 0x40, 0x20 or PRIMASK's 0 it cannot preempt and becomes
  // a HardFault.
  const Case cases[] = {
      {"thread", 0, -1, false},
      {"PRIMASK", 1, -1, true},
      {"less urgent handler", 0, 0x80, false},
      {"handler at SVCall's priority", 0, 0x40, true},
      {"more urgent handler", 0, 0x20, true},
  };
  for (const Case &c : cases) {
    diagnostics_.clear();
    // The previous case leaves its exceptions active and perhaps PRIMASK set, so each case starts
    // from a reset engine and then sets SVCall's priority.
    engine_.reset();
    engine_.set_priority_byte(EXC_SVCALL, 0x40);
    if (c.handler_priority >= 0) {
      pend(16, static_cast<std::uint8_t>(c.handler_priority));
      ASSERT_EQ(engine_.acknowledge(), 16u) << c.name;
    }
    engine_.set_primask(c.primask);
    engine_.svc();
    EXPECT_EQ(engine_.pending(EXC_SVCALL), !c.escalates) << c.name;
    EXPECT_EQ(engine_.pending(EXC_HARDFAULT), c.escalates) << c.name;
    EXPECT_EQ(diagnostics_.size(), c.escalates ? 1u : 0u) << c.name;
    // Either outcome can be taken at once: HardFault at -1 gets past PRIMASK and any of these
    // handlers.
    EXPECT_EQ(engine_.acknowledge(), c.escalates ? EXC_HARDFAULT : EXC_SVCALL) << c.name;
  }
}

TEST_F(Engine, SyscallAboveTheCeilingIsReportedWithTheHandlerAndItsPriority) {
  engine_.set_basepri(0x20);  // masks do not count, only the handler's own priority
  // In thread mode no handler is active, so nothing is reported even though BASEPRI at 0x20 is
  // more urgent than the ceiling 0xA0.
  engine_.check_syscall_priority("xQueueSendFromISR", 0xA0);
  EXPECT_TRUE(diagnostics_.empty());
  pend(21, 0xA0);
  ASSERT_EQ(engine_.acknowledge(), kNone);  // BASEPRI holds it off
  engine_.set_basepri(0);
  ASSERT_EQ(engine_.acknowledge(), 21u);
  // A handler exactly at the ceiling is allowed; the report needs a more urgent one, such as 22 at
  // 0x20 below.
  engine_.check_syscall_priority("xQueueSendFromISR", 0xA0);
  EXPECT_TRUE(diagnostics_.empty());
  pend(22, 0x20);
  ASSERT_EQ(engine_.acknowledge(), 22u);
  engine_.check_syscall_priority("xQueueSendFromISR", 0xA0);
  EXPECT_EQ(diagnostics_, (std::vector<std::string>{"xQueueSendFromISR called from exception 22 at priority 0x20, "
                                                    "more urgent than the kernel's ceiling 0xA0"}));
}

TEST_F(Engine, PrioritiesKeepTheImplementedBitsAndTheFixedOnesStayFixed) {
  // Priority bytes keep their top three bits: 0xFF reads back as 0xE0, and 0x3F as 0x20.
  engine_.set_priority_byte(16, 0xFF);
  engine_.set_priority_byte(EXC_PENDSV, 0x3F);
  EXPECT_EQ(engine_.priority_byte(16), 0xE0);
  EXPECT_EQ(engine_.priority_of(EXC_PENDSV), 0x20);
  EXPECT_EQ(engine_.priority_of(EXC_RESET), -3);
  EXPECT_EQ(engine_.priority_of(EXC_NMI), -2);
  EXPECT_EQ(engine_.priority_of(EXC_HARDFAULT), -1);
  engine_.set_priority_byte(ExceptionEngine::kMaxExceptions + 5, 0x20);  // beyond the model: dropped
  EXPECT_EQ(engine_.priority_byte(ExceptionEngine::kMaxExceptions + 5), 0);
}

// The most urgent pending exception is asked between every change, so that
// each change meets an answer already known.
TEST_F(Engine, MostUrgentFollowsEveryChangeOfThePendingAndEnabledOnes) {
  // Gives 16 priority 0x80, 19 gets 0xC0, 17 and 18 get 0x40. 20 is moved to 0x00 on the next line
  // and left disabled until late in the test.
  for (unsigned n : {16u, 17u, 18u, 19u, 20u}) engine_.set_priority_byte(n, n == 16 ? 0x80 : n == 19 ? 0xC0 : 0x40);
  engine_.set_priority_byte(20, 0x00);
  for (unsigned n : {16u, 17u, 18u, 19u}) engine_.set_enabled(n, true);
  EXPECT_EQ(engine_.most_urgent_pending(), kNone);
  engine_.pend(16);
  EXPECT_EQ(engine_.most_urgent_pending(), 16u);
  engine_.pend(19);  // less urgent
  EXPECT_EQ(engine_.most_urgent_pending(), 16u);
  engine_.pend(18);  // more urgent
  EXPECT_EQ(engine_.most_urgent_pending(), 18u);
  engine_.pend(17);  // as urgent, lower number
  EXPECT_EQ(engine_.most_urgent_pending(), 17u);
  engine_.pend(18);  // again: changes nothing
  EXPECT_EQ(engine_.most_urgent_pending(), 17u);
  engine_.set_pending(18, false);  // not the most urgent
  EXPECT_EQ(engine_.most_urgent_pending(), 17u);
  engine_.set_pending(17, false);
  EXPECT_EQ(engine_.most_urgent_pending(), 16u);
  engine_.set_enabled(16, false);
  EXPECT_EQ(engine_.most_urgent_pending(), 19u);
  engine_.pend(20);  // disabled
  EXPECT_EQ(engine_.most_urgent_pending(), 19u);
  engine_.set_enabled(20, true);
  EXPECT_EQ(engine_.most_urgent_pending(), 20u);
  engine_.pend(EXC_NMI);  // fixed, more urgent than any
  EXPECT_EQ(engine_.most_urgent_pending(), static_cast<unsigned>(EXC_NMI));
  // 16 is missing because it was disabled while pending. It remains latched, yet
  // most_urgent_pending() answers kNone afterwards.
  EXPECT_EQ(drain(), (std::vector<unsigned>{EXC_NMI, 20, 19}));
  EXPECT_EQ(engine_.most_urgent_pending(), kNone);
}

TEST_F(Engine, EntryThatLeavesOthersPendingStillSeesThem) {
  pend(16, 0x40);
  pend(17, 0x80);
  pend(EXC_PENDSV, 0xE0);
  ASSERT_EQ(engine_.acknowledge(), 16u);
  EXPECT_EQ(engine_.most_urgent_pending(), 17u);
  // 17 at 0x80 is the most urgent one waiting, but handler 16 runs at 0x40, so it cannot preempt.
  // 18 at 0x20 can.
  EXPECT_FALSE(engine_.can_preempt());
  pend(18, 0x20);
  EXPECT_TRUE(engine_.can_preempt());
  EXPECT_EQ(engine_.acknowledge(), 18u);
  engine_.exception_return(18);
  engine_.exception_return(16);
  EXPECT_EQ(drain(), (std::vector<unsigned>{17, EXC_PENDSV}));
}

TEST_F(Engine, BasepriAndPrimaskMaskTogetherAndApart) {
  pend(16, 0x60);
  engine_.set_basepri(0x40);
  engine_.set_primask(1);
  EXPECT_FALSE(engine_.can_preempt());
  // With both masks set the more urgent one counts: PRIMASK's 0 over BASEPRI's 0x40.
  EXPECT_EQ(engine_.execution_priority(), 0);
  engine_.set_primask(0);  // BASEPRI still holds it off
  EXPECT_FALSE(engine_.can_preempt());
  EXPECT_EQ(engine_.execution_priority(), 0x40);
  engine_.set_basepri(0x80);
  EXPECT_TRUE(engine_.can_preempt());
  engine_.set_primask(1);
  EXPECT_FALSE(engine_.can_preempt());
  engine_.pend(EXC_HARDFAULT);  // PRIMASK leaves the fixed priorities
  EXPECT_TRUE(engine_.can_preempt());
  EXPECT_EQ(engine_.acknowledge(), static_cast<unsigned>(EXC_HARDFAULT));
  EXPECT_EQ(engine_.execution_priority(), -1);
  engine_.exception_return(EXC_HARDFAULT);
  // PRIMASK is still set, so the return from HardFault falls back to 0, not to BASEPRI's 0x80.
  EXPECT_EQ(engine_.execution_priority(), 0);
  engine_.set_primask(0);
  engine_.set_basepri(0);
  EXPECT_EQ(engine_.execution_priority(), ExceptionEngine::kThreadPriority);
  EXPECT_EQ(engine_.acknowledge(), 16u);
}

TEST_F(Engine, PriorityChangedWhileActiveCountsUntilItsReturn) {
  pend(16, 0x80);
  ASSERT_EQ(engine_.acknowledge(), 16u);
  pend(17, 0x40);
  ASSERT_EQ(engine_.acknowledge(), 17u);
  engine_.set_priority_byte(16, 0x20);  // the outer one is now the more urgent
  // The priority is the most urgent among all active handlers, not that of the innermost: 16 now
  // at 0x20 counts over 17 at 0x40.
  EXPECT_EQ(engine_.execution_priority(), 0x20);
  engine_.exception_return(17);
  EXPECT_EQ(engine_.execution_priority(), 0x20);
  // 0x30 is kept as 0x20, equal to the new priority of 16, so 18 waits. Once 16 drops to 0xA0, 18
  // can preempt without any return in between.
  pend(18, 0x30);  // would have preempted 16 at its old priority
  EXPECT_EQ(engine_.acknowledge(), kNone);
  engine_.set_priority_byte(16, 0xA0);
  EXPECT_EQ(engine_.execution_priority(), 0xA0);
  EXPECT_EQ(engine_.acknowledge(), 18u);
  engine_.exception_return(18);
  engine_.exception_return(16);
  EXPECT_EQ(engine_.execution_priority(), ExceptionEngine::kThreadPriority);
  EXPECT_TRUE(diagnostics_.empty());
}

// The kernel view hears of an exception when it becomes pending, once, at
// the scheduler's time: pending it again while it waits tells nothing; once
// taken, the next pend is news again.
TEST_F(Engine, AnExceptionBecomingPendingIsToldOnceAtItsTime) {
  // Records the pend calls and ignores the other events of the view, which it must still override.
  struct Pends : sim::kview::KernelProbe {
    void call_entered(sim::Time, sim::kview::KernelCall, std::span<const std::uint64_t, 6>) override {}
    void call_returned(sim::Time, sim::kview::KernelCall, std::uint64_t) override {}
    void exception_pended(sim::Time t, unsigned n) override { told.emplace_back(t, n); }
    void exception_entered(sim::Time, unsigned, bool) override {}
    void exception_returned(sim::Time, unsigned) override {}
    std::vector<std::pair<sim::Time, unsigned>> told;
  } probe;
  sim::Scheduler clock;
  engine_.set_probe(&probe, clock);
  const unsigned irq = ExceptionEngine::kIrq0 + 3;
  pend(irq, 0x20);
  clock.advance_to(100);
  // The interrupt has been waiting since time 0, so this adds no entry; PendSV, pended next, is
  // new and is told at 100.
  engine_.pend(irq);
  pend(EXC_PENDSV, 0xE0);
  EXPECT_EQ(drain(), (std::vector<unsigned>{irq, EXC_PENDSV}));
  clock.advance_to(250);
  engine_.pend(irq);
  EXPECT_EQ(probe.told, (std::vector<std::pair<sim::Time, unsigned>>{{0, irq}, {100, EXC_PENDSV}, {250, irq}}));
  engine_.set_probe(nullptr, clock);
  // Takes the waiting interrupt first, so that the next pend would be news again. Without this,
  // the silence could come from the repeat rule and would not show that the view is off.
  drain();
  engine_.pend(irq);
  EXPECT_EQ(probe.told.size(), 3u) << "told nothing once the view is off";
}

}  // namespace
