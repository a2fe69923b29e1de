// The board the page draws: the parts and pins come from the board model,
// their places from the board's layout, the same for every image.
#include "sim/web/board_description.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

namespace {

using namespace sim;
using namespace sim::web;

// Goes through the serialised text and parses it back, so the tests check the JSON itself; text
// that does not parse throws and fails the test.
nlohmann::json drawing_of(const Board &board, bool console) {
  return nlohmann::json::parse(describe(board, "image", console).json());
}

TEST(BoardDescription, DrawsTheMainBoardsOwnPinsAtTheirPlaces) {
  const auto board = make_kx5810_eval();
  const auto j = drawing_of(*board, true);
  // A reference into j, which must outlive it. Since j is const, [] cannot add a missing key, so
  // each key read below has to be present, even where its value is null.
  const auto &d = j["drawing"];
  ASSERT_TRUE(d.is_object()) << j;
  std::vector<std::string> leds, buttons, pads;
  // Label and pin joined, as in "D1 PN1", let one comparison check the pairing, the count and the
  // order.
  for (const auto &l : d["leds"]) leds.push_back(l["label"].get<std::string>() + " " + l["pin"].get<std::string>());
  for (const auto &b : d["buttons"])
    buttons.push_back(b["button"].get<std::string>() + " " + b["pin"].get<std::string>());
  for (const auto &p : d["pins"]) pads.push_back(p["pin"].get<std::string>() + " " + p["role"].get<std::string>());
  EXPECT_EQ(leds, (std::vector<std::string>{"D1 PN1", "D2 PN0", "D3 PF4", "D4 PF0"}));
  EXPECT_EQ(buttons, (std::vector<std::string>{"SW1 PJ0", "SW2 PJ1"}));
  EXPECT_EQ(pads, (std::vector<std::string>{"PA0 U0RX", "PA1 U0TX", "PE3 AIN0", "PE2 AIN1", "PE1 AIN2", "PE0 AIN3",
                                            "PL4 timer", "PL5 timer"}));
  // Every part on the board, none on another's place.
  std::set<std::pair<double, double>> places;
  // One set serves all three kinds, so an LED at exactly the same x and y as a button or a pad
  // fails too.
  for (const char *kind : {"leds", "buttons", "pins"})
    for (const auto &p : d[kind]) {
      const double x = p["x"], y = p["y"];
      EXPECT_TRUE(x > 0 && x < d["width"] && y > 0 && y < d["height"]) << p;
      EXPECT_TRUE(places.emplace(x, y).second) << p;
    }
  EXPECT_TRUE(d["rgb"].is_null());
  EXPECT_TRUE(j["console"]);
}

TEST(BoardDescription, DrawsTheRgbBoardWithItsOneLedAndNoButtons) {
  const auto board = make_kx4420_eval();
  const auto j = drawing_of(*board, false);
  // With no discrete LEDs, the colour LED comes as an object under "rgb", which is null for the
  // main board.
  const auto &d = j["drawing"];
  EXPECT_TRUE(d["rgb"].is_object()) << j;
  EXPECT_TRUE(d["leds"].empty());
  EXPECT_TRUE(d["buttons"].empty());
  EXPECT_EQ(d["part"], "KX4420");
  EXPECT_FALSE(j["console"]);
}

}  // namespace
