/*
 * Checks the parser of scripted key events: comma-separated entries of a frame number, a colon, a
 * key name and + or -, filed by run frame or, after a `g`, by graphics frame.
 */
#include "host/web/key_script.h"

#include <gtest/gtest.h>

namespace td::web {
namespace {

TEST(ParseKeyScript, ReadsRunAndGraphicsFrames) {
  const std::optional<KeyScript> s = ParseKeyScript("10:KeyH+,11:KeyH-,g2:Escape+,g2:KeyA-");
  ASSERT_TRUE(s);
  ASSERT_EQ(s->byRun.size(), 2u);
  EXPECT_EQ(s->byRun.at(10)[0].code, "KeyH");
  EXPECT_TRUE(s->byRun.at(10)[0].pressed);
  EXPECT_FALSE(s->byRun.at(11)[0].pressed);
  // Two entries for one frame both stay, in script order.
  ASSERT_EQ(s->byGraphicsFrame.at(2).size(), 2u);
  EXPECT_EQ(s->byGraphicsFrame.at(2)[1].code, "KeyA");
  EXPECT_TRUE(ParseKeyScript("") && ParseKeyScript("")->byRun.empty());
}

TEST(ParseKeyScript, RefusesMalformedEntries) {
  // The last number exceeds 64 bits and must be refused, not wrapped.
  for (const char* bad : {"10:KeyH", "10KeyH+", ":KeyH+", "g:KeyH+", "x1:KeyH+", "-1:KeyH+",
                          "10:+", "10:KeyH+,", "1 0:KeyH+", "99999999999999999999:KeyH+"}) {
    EXPECT_FALSE(ParseKeyScript(bad)) << bad;
  }
}

}  // namespace
}  // namespace td::web
