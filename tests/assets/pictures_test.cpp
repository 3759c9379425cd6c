// The rules that the effects rely on, checked on the pictures exactly as the
// program embeds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "assets/pictures.h"

namespace {

using td::Picture;

constexpr int kW = td::bus::mode13h::kWidth;

int At(const Picture& p, int x, int y) { return p[static_cast<std::size_t>(y * kW + x)]; }
bool IsBackground(int index) { return index == 0 || index == 1; }

struct Named {
  const char* name;
  const Picture* picture;
};
const Named kAll[] = {{"TitlePicture", &td::TitlePicture},
                      {"PanelPicture1", &td::PanelPicture1},
                      {"PanelPicture2", &td::PanelPicture2},
                      {"PanelPicture3", &td::PanelPicture3},
                      {"PanelPicture4", &td::PanelPicture4}};
const Named kPanels[] = {{"PanelPicture1", &td::PanelPicture1},
                         {"PanelPicture2", &td::PanelPicture2},
                         {"PanelPicture3", &td::PanelPicture3},
                         {"PanelPicture4", &td::PanelPicture4}};

struct Box {
  int left = kW, right = -1, top = 1000, bottom = -1;
  bool Empty() const { return right < 0; }
};

// Bounding box of the drawn (non-background) pixels in rows y0..y1.
Box DrawnBox(const Picture& p, int y0, int y1) {
  Box b;
  for (int y = y0; y <= y1; ++y)
    for (int x = 0; x < kW; ++x)
      if (!IsBackground(At(p, x, y))) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

TEST(Pictures, SizeIs200RowsOf320) {
  static_assert(sizeof(Picture) == 64000);
  for (const Named& n : kAll) EXPECT_EQ(n.picture->size(), 64000u) << n.name;
}

// Index 1 fills everything that is not drawn, so it is the commonest index.
TEST(Pictures, BackgroundIsIndexOneAndCommonest) {
  for (const Named& n : kAll) {
    std::size_t counts[256] = {};
    for (std::uint8_t v : *n.picture) ++counts[v];
    const std::size_t* top = std::max_element(std::begin(counts), std::end(counts));
    EXPECT_EQ(top - std::begin(counts), 1) << n.name;
    EXPECT_GT(counts[1], 20000u) << n.name;
    EXPECT_EQ(At(*n.picture, 0, 0), 1) << n.name;
  }
}

// Index 0 only stands for the background, sparingly, and never in the title.
TEST(Pictures, IndexZeroIsRare) {
  EXPECT_EQ(std::count(td::TitlePicture.begin(), td::TitlePicture.end(), 0), 0);
  for (const Named& n : kPanels) EXPECT_LE(std::count(n.picture->begin(), n.picture->end(), 0), 64) << n.name;
}

TEST(Pictures, TitleUsesOnlyItsTwelveIndices) {
  const std::set<int> allowed = {1, 77, 152, 168, 176, 177, 184, 185, 192, 193, 206, 207};
  std::set<int> used;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < kW; ++x) {
      const int v = At(td::TitlePicture, x, y);
      used.insert(v);
      EXPECT_TRUE(allowed.count(v)) << "index " << v << " at (" << x << "," << y << ")";
      if (!allowed.count(v)) return;
    }
  EXPECT_GE(used.size(), 6u) << "the lettering should be shaded, not flat";
}

TEST(Pictures, TitleStaysInsideItsArea) {
  const Box b = DrawnBox(td::TitlePicture, 0, 199);
  ASSERT_FALSE(b.Empty());
  EXPECT_GE(b.left, 9);
  EXPECT_LE(b.right, 304);
  EXPECT_GE(b.top, 31);
  EXPECT_LE(b.bottom, 166);
  // Three lines, roughly centred: ink in each third of the area and about
  // as much room left as right.
  for (int line = 0; line < 3; ++line)
    EXPECT_FALSE(DrawnBox(td::TitlePicture, 31 + 45 * line, 31 + 45 * line + 44).Empty()) << "line " << line;
  EXPECT_LE(std::abs(b.left - (319 - b.right)), 24);
}

// The scroller never shows rows 0, 1, 100 and 101.
TEST(Pictures, PanelHiddenRowsAreBackground) {
  for (const Named& n : kPanels)
    for (int y : {0, 1, 100, 101})
      for (int x = 0; x < kW; ++x) {
        ASSERT_EQ(At(*n.picture, x, y), 1) << n.name << " (" << x << "," << y << ")";
      }
}

// Panels follow one another without a gap: each keeps background in its
// first and last columns, and has a drawing of real size in each half.
TEST(Pictures, EveryPanelStandsAlone) {
  for (const Named& n : kPanels)
    for (int half = 0; half < 2; ++half) {
      const int y0 = 100 * half + 2, y1 = 100 * half + 99;
      const Box b = DrawnBox(*n.picture, y0, y1);
      const std::string what = std::string(n.name) + (half ? " bottom" : " top");
      ASSERT_FALSE(b.Empty()) << what;
      EXPECT_GE(b.left, 1) << what;
      EXPECT_LE(b.right, kW - 2) << what;
      EXPECT_GE(b.right - b.left, 150) << what;
      EXPECT_GE(b.bottom - b.top, 30) << what;
    }
}

}  // namespace
