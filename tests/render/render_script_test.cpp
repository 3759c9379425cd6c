#include "host/render/render_script.h"

#include <gtest/gtest.h>

namespace td::render {
namespace {

// Key and press/release of each event, frame by frame.
using Events = std::vector<std::pair<Key, bool>>;
Events Of(const std::vector<KeyEvent>& events) {
  Events out;
  for (const KeyEvent& e : events) out.emplace_back(e.key, e.pressed);
  return out;
}

TEST(KeyScript, ParsesEventsInOrderPerFrame) {
  std::string error;
  const auto script =
      ParseKeyScript("2:esc-down,3:esc-up,3:a-down,10:space-up,10:enter-down,11:z-down", error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->size(), 4u);
  EXPECT_EQ(Of(script->at(2)), (Events{{Key::Escape, true}}));
  EXPECT_EQ(Of(script->at(3)), (Events{{Key::Escape, false}, {Key::A, true}}));
  EXPECT_EQ(Of(script->at(10)), (Events{{Key::Space, false}, {Key::Enter, true}}));
  EXPECT_EQ(Of(script->at(11)), (Events{{Key::Z, true}}));
}

TEST(KeyScript, RejectsMalformedEntries) {
  for (const char* bad : {"esc-down", "2:esc", "x:esc-down", "2:f1-down", "2:esc-held", "-1:esc-up",
                          "2:esc-down,,3:esc-up", "2:A-down", "1000000000:esc-down"}) {
    std::string error;
    EXPECT_FALSE(ParseKeyScript(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(WholeNumber, TakesDigitsOnlyWithinTheBounds) {
  constexpr std::uint64_t kTop = ~std::uint64_t{0};
  struct Case {
    const char* text;
    std::uint64_t min, max;
    std::optional<std::uint64_t> value;
  };
  for (const Case& c : {Case{"3000", 1, kMaxFrames, 3000}, Case{"007", 0, 10, 7},
                        Case{"0", 0, 10, 0}, Case{"0", 1, 10, std::nullopt},
                        Case{"10", 0, 10, 10}, Case{"11", 0, 10, std::nullopt},
                        Case{"18446744073709551615", 0, kTop, kTop},
                        Case{"18446744073709551616", 0, kTop, std::nullopt},
                        Case{"99999999999999999999", 0, kTop, std::nullopt},
                        Case{"", 0, 10, std::nullopt}, Case{"-1", 0, 10, std::nullopt},
                        Case{"+1", 0, 10, std::nullopt}, Case{" 1", 0, 10, std::nullopt},
                        Case{"1e3", 0, 5000, std::nullopt}}) {
    EXPECT_EQ(ParseWholeNumber(c.text, c.min, c.max), c.value) << c.text;
  }
}

TEST(TimeOfDay, ParsesAndAdvancesWithEmulatedTime) {
  std::string error;
  const auto t = ParseTimeOfDay("23:59:59.95", error);
  ASSERT_TRUE(t) << error;
  EXPECT_EQ(*t, (TimeOfDay{23, 59, 59, 95}));
  EXPECT_EQ(TimeOfDayAfter(*t, 0.049), (TimeOfDay{23, 59, 59, 99}));
  EXPECT_EQ(TimeOfDayAfter(*t, 0.05), (TimeOfDay{0, 0, 0, 0}));  // past midnight
  EXPECT_EQ(TimeOfDayAfter({12, 0, 0, 0}, 721 / 70.086), (TimeOfDay{12, 0, 10, 28}));
  for (const char* bad : {"24:00:00.00", "12:60:00.00", "12:00:00", "12:00:00.000", "aa:bb:cc.dd"}) {
    EXPECT_FALSE(ParseTimeOfDay(bad, error)) << bad;
  }
}

}  // namespace
}  // namespace td::render
