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
      ParseKeyScript("2:esc-down,3:esc-up,3:a-down,4:space-down,10:space-up,10:enter-down,11:z-down",
                     error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->size(), 5u);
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

// Out of frame order, or a release with no press before it: the run would
// not do what the script says (the title would wait for a press that came
// "before" it), so the script is refused, naming the entry.
TEST(KeyScript, RejectsEventsOutOfOrderAndReleasesWithoutAPress) {
  struct Case {
    const char* script;
    const char* error;
  };
  for (const Case& c : {
           Case{"10:esc-down,5:esc-up",
                "key event \"5:esc-up\" out of order: it comes after frame 10; give the events in "
                "frame order"},
           Case{"2:esc-down,3:esc-up,4:esc-up",
                "key event \"4:esc-up\": esc is released without a press before it"},
           Case{"3:a-up", "key event \"3:a-up\": a is released without a press before it"},
           Case{"3:a-down,3:b-up", "key event \"3:b-up\": b is released without a press before it"},
       }) {
    std::string error;
    EXPECT_FALSE(ParseKeyScript(c.script, error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
  }
  // The same frame twice, a key held across frames, a press repeated (as
  // the keyboard's typematic repeat sends it) are all fine.
  std::string error;
  EXPECT_TRUE(ParseKeyScript("2:esc-down,2:esc-up,2:a-down,9:a-down,9:a-up", error)) << error;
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
