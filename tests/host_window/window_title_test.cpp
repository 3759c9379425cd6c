// The window's title: a capture's line for a few seconds, else the keys
// that go on, else the name alone.
#include "host/window/window_title.h"

#include <gtest/gtest.h>

namespace td::window {
namespace {

constexpr MonoNs kSecond = 1'000'000'000;

TEST(WindowTitle, ALineForAFewSecondsOverTheKeyHint) {
  WindowTitle title;
  EXPECT_EQ(title.at(0), "TallDrifter");
  title.keyHint("Esc: go on");
  EXPECT_EQ(title.at(kSecond), "TallDrifter - Esc: go on");
  title.captureLine("screenshot ./talldrifter-0001.png", 2 * kSecond);
  EXPECT_EQ(title.at(2 * kSecond), "TallDrifter - screenshot ./talldrifter-0001.png");
  EXPECT_EQ(title.at(2 * kSecond + WindowTitle::kLineShown - 1),
            "TallDrifter - screenshot ./talldrifter-0001.png");
  EXPECT_EQ(title.at(2 * kSecond + WindowTitle::kLineShown), "TallDrifter - Esc: go on");
  // A newer line takes the place of the one shown, for its own seconds.
  title.captureLine("recording a video to ./talldrifter-0002.mkv", 3 * kSecond);
  title.captureLine("video not recorded: no encoder", 4 * kSecond);
  EXPECT_EQ(title.at(4 * kSecond + WindowTitle::kLineShown - 1),
            "TallDrifter - video not recorded: no encoder");
  title.keyHint("");
  EXPECT_EQ(title.at(9 * kSecond), "TallDrifter");
}

}  // namespace
}  // namespace td::window
