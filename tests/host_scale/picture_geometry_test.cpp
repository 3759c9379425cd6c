#include "host/scale/picture_geometry.h"

#include <gtest/gtest.h>

namespace td::scale {
namespace {

TEST(PictureGeometry, WholeMultiplesKeepTheFourByThreeShape) {
  EXPECT_EQ(WindowSizeForMultiple(1), (Size{328, 249}));
  EXPECT_EQ(WindowSizeForMultiple(4), (Size{1312, 994}));  // the picture at 1280 x 960
  // 320 x 200 pixels 1.2 times as tall: 320 : 240 inside the border.
  for (int n = 1; n <= 8; ++n) {
    const Size s = WindowSizeForMultiple(n);
    EXPECT_EQ(FitPicture(s.w, s.h).w, s.w) << n;  // the width is filled exactly
    const double pictureH = s.h * 400.0 / 414.0;
    EXPECT_NEAR((s.w - 8.0 * n) / pictureH, 4.0 / 3.0, 0.01) << n;
  }
}

TEST(PictureGeometry, DefaultMultipleFitsTheDesktopWithItsDecorations) {
  struct Case {
    int w, h, n;
  } cases[] = {
      {1920, 1080, 4}, {1920, 1200, 4}, {2560, 1440, 5}, {3840, 2160, 8},
      {1366, 768, 2},  {1280, 1024, 3}, {800, 600, 2},   {320, 200, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultMultiple(c.w, c.h), c.n) << c.w << "x" << c.h;
    const Size s = WindowSizeForMultiple(c.n);
    if (c.n > 1) {
      EXPECT_LE(s.h + kDecorationAllowance, c.h);
    }
  }
}

TEST(PictureGeometry, FitCentresThePictureWithBlackBars) {
  struct Case {
    int w, h;
    Rect r;
  } cases[] = {
      {1312, 994, {0, 0, 1312, 994}},      // the default window: no bars
      {1920, 1080, {247, 0, 1426, 1080}},  // fullscreen: bars left and right
      {1312, 2000, {0, 503, 1312, 994}},   // tall window: bars above and below
      {328, 249, {0, 0, 328, 248}},
      {328, 248, {0, 0, 327, 248}},      // a line short: narrower by one
      {1, 1, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitPicture(c.w, c.h), c.r) << c.w << "x" << c.h;
  }
}

TEST(PictureGeometry, IntegerStageIsTheLargestWholeMultipleInside) {
  EXPECT_EQ(IntegerStage(1312, 994), (Size{1312, 828}));  // x4 across, x2 down
  EXPECT_EQ(IntegerStage(1426, 1080), (Size{1312, 828}));
  EXPECT_EQ(IntegerStage(2624, 1987), (Size{2624, 1656}));
  EXPECT_EQ(IntegerStage(300, 200), (Size{328, 414}));  // smaller: filtered only
}

}  // namespace
}  // namespace td::scale
