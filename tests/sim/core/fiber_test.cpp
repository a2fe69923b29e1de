// Host contexts' stack use: a context that went deep reports at least the
// depth it went to, one that did not far less; only named contexts that
// are alive are reported.
#include <alloca.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "seam/fiber.h"

namespace {

struct Dive {
  std::size_t bytes;
  seam::Fiber *back;
};

// Writes `bytes` of a frame of its own, then hands back for good.
void dive(void *arg) {
  auto *d = static_cast<Dive *>(arg);
  auto *frame = static_cast<volatile char *>(alloca(d->bytes + 1));
  for (std::size_t i = 0; i <= d->bytes; ++i) frame[i] = 1;
  for (;;) seam::Fiber::switch_to(*d->back);
}

TEST(FiberStacks, EachNamedContextReportsTheDeepestItsFramesWent) {
  constexpr std::size_t kSlack = 16 * 1024;  // the entry's own frames, the sanitizer's
  const std::size_t depths[] = {0, 4 * 1024, 64 * 1024};
  std::vector<std::unique_ptr<Dive>> dives;
  std::vector<std::unique_ptr<seam::Fiber>> fibers;
  for (std::size_t bytes : depths) {
    dives.push_back(std::make_unique<Dive>(Dive{bytes, &seam::Fiber::current()}));
    fibers.push_back(std::make_unique<seam::Fiber>(&dive, dives.back().get()));
    fibers.back()->set_name("dive " + std::to_string(bytes));
    seam::Fiber::switch_to(*fibers.back());
  }
  seam::Fiber unnamed(&dive, dives.front().get());
  std::vector<seam::Fiber::StackUse> stacks = seam::Fiber::named_stacks();
  EXPECT_TRUE(std::ranges::none_of(stacks, [](const auto &s) { return s.name.empty(); }));
  std::erase_if(stacks, [](const auto &s) { return s.name.rfind("dive ", 0) != 0; });
  ASSERT_EQ(stacks.size(), std::size(depths));
  for (std::size_t i = 0; i < stacks.size(); ++i) {
    SCOPED_TRACE(stacks[i].name);
    EXPECT_EQ(stacks[i].name, "dive " + std::to_string(depths[i]));
    EXPECT_EQ(stacks[i].bytes, seam::Fiber::kDefaultStack);
    EXPECT_GE(stacks[i].used, depths[i]);
    EXPECT_LT(stacks[i].used, depths[i] + kSlack);
  }
  fibers.pop_back();
  EXPECT_EQ(std::ranges::count_if(seam::Fiber::named_stacks(), [](const auto &s) { return s.name == "dive 65536"; }),
            0);
}

}  // namespace
