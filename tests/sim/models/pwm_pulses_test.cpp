// Timer 0's two PWM outputs on PL4 and PL5, run twice: with a listener
// watching both pins (every edge an event, as the model always did it) and
// with none (the pins carry the outputs as pulses and the timer has no
// events). What the processor reads at any moment (pin levels, counts,
// interrupt flags), when its polls of a pin end, and the edges a listener
// that comes later sees must not differ, nor with every poll made one by
// one; and with nothing watching, the timer must really run without events.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "regs/gpio.h"
#include "regs/memmap.h"
#include "regs/timer.h"
#include "tests/sim/models/timer0_pwm.h"
#include "tests/support/fixture.h"

namespace kxtest {
namespace {

using sim::Time;

constexpr std::uint32_t kPl4 = gpio_data(GPIO_PORTL_BASE, 0x10);
constexpr std::uint32_t kPl45 = gpio_data(GPIO_PORTL_BASE, 0x30);

struct Outcome {
  std::vector<std::string> reads;                // time and what was read
  std::vector<std::pair<Time, int>> late_edges;  // PL4's, from a listener added late
  bool ran_free = false;                         // seen without events before that
};

// Reads at times that fall anywhere in the periods: a stride prime to both.
std::string sample(sim::Machine &m) {
  return std::to_string(m.now()) + " pins " + std::to_string(reg_read(kPl45)) + " A " +
         std::to_string(reg_read(timer0(TIMER_O_TAR))) + " B " + std::to_string(reg_read(timer0(TIMER_O_TBR))) +
         " ris " + std::to_string(reg_read(timer0(TIMER_O_RIS))) + " gpio ris " +
         std::to_string(reg_read(GPIO_PORTL_BASE + GPIO_O_RIS));
}

Outcome run(bool watched, bool step_polls = false) {
  Outcome out;
  OnPart<sim::Kx5810> part;
  sim::Machine &m = part.m;
  sim::HostCore &core = part.core;
  core.set_step_polls(step_polls);
  std::unique_ptr<PinLog> both;
  if (watched) both = std::make_unique<PinLog>(m);
  auto samples = [&](unsigned count, Time stride) {
    for (unsigned i = 0; i < count; ++i) {
      core.advance(stride);
      out.reads.push_back(sample(m));
    }
  };
  auto free = [&] { return part.mcu.timer(0).free_running(); };

  part.enable(SYSCTL_PERIPH_GPIOL);
  route_pl4_pl5_to_timer0();
  part.enable(SYSCTL_PERIPH_TIMER0);
  configure_timer0_pwm();
  reg_write(timer0(TIMER_O_CTL), TIMER_CTL_TAEN | TIMER_CTL_TBEN);
  samples(40, sim::from_ns(7919));  // at 16 MHz
  out.ran_free = free();

  // New duty cycles and a new load mid-period; the load needs a reload.
  reg_write(timer0(TIMER_O_TAMATCHR), 800);
  samples(10, sim::from_ns(3001));
  reg_write(timer0(TIMER_O_TBILR), 3000);
  samples(40, sim::from_ns(5003));
  out.ran_free = out.ran_free && free();

  // The firmware waits for PL4 to fall and to rise, poll by poll.
  for (unsigned i = 0; i < 6; ++i) {
    core.wait_while(kPl4, 0x10, 0x10);
    out.reads.push_back(sample(m));
    core.wait_while(kPl4, 0x10, 0);
    out.reads.push_back(sample(m));
  }

  // The port's edge detection cleared: it must see the next falling edge.
  reg_write(GPIO_PORTL_BASE + GPIO_O_ICR, 0x30);
  samples(20, sim::from_ns(1009));

  // The timer's own flags cleared: it counts time-outs again.
  reg_write(timer0(TIMER_O_ICR), TIMER_INT_TATO | TIMER_INT_TBTO);
  samples(20, sim::from_ns(1013));

  // A faster clock while the outputs run.
  clock_120mhz_from_pll();
  samples(40, sim::from_ns(997));
  out.ran_free = out.ran_free && free();

  // A listener comes: from now on it sees every edge.
  PinLog late(m, "PL4");
  const Time from = m.now();
  samples(200, sim::from_ns(1999));
  for (auto e : late.edges)
    if (e.first >= from) out.late_edges.push_back(e);
  return out;
}

TEST(PwmPulses, PinsCarryingPulsesReadAndPollAsWithAnEventPerEdge) {
  const Outcome edge_by_edge = run(true);
  const Outcome pulses = run(false);
  EXPECT_FALSE(edge_by_edge.ran_free);
  EXPECT_TRUE(pulses.ran_free);
  ASSERT_EQ(edge_by_edge.reads.size(), pulses.reads.size());
  for (std::size_t i = 0; i < pulses.reads.size(); ++i)
    EXPECT_EQ(edge_by_edge.reads[i], pulses.reads[i]) << "read " << i;
  ASSERT_GE(pulses.late_edges.size(), 20u);
  EXPECT_EQ(edge_by_edge.late_edges, pulses.late_edges);
  // The waits on PL4 end where polling one by one ends them.
  const Outcome stepped = run(false, true);
  EXPECT_EQ(stepped.reads, pulses.reads);
}

}  // namespace
}  // namespace kxtest
