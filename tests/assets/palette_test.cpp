// BasePalette against its defining colours: the fixed entries, the retouched
// cube colours, ring samples, the grey ramp and the component range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

#include "assets/base_palette.h"

namespace {

using td::BasePalette;
using td::Rgb6;

// Checks the 256-entry palette table against literal colours and against the rules that its
// regions follow. The literal rows pin down entries that the rules leave out, such as 97..99 and
// 248..254, while the other tests work out their expectations from formulas, counts or
// neighbouring entries. The tests share only constant data, so they can run in any order. The last
// one leaves the table and checks the conversion from 6-bit to 8-bit components.
struct Case {
  int index;
  Rgb6 colour;
};

// One table of known entries: background, grey ends, full red, ring starts
// and walks, the three retouched colours, the cube greys and the tail.
constexpr Case kKnown[] = {
    {0, {46, 46, 46}},   {1, {46, 46, 46}},   {2, {4, 4, 4}},      {15, {30, 30, 30}},
    {16, {33, 33, 33}},  {30, {61, 61, 61}},  {31, {63, 0, 0}},
    {32, {63, 51, 51}},  {33, {63, 63, 51}},  {34, {51, 63, 51}},  {35, {51, 63, 63}},
    {36, {51, 51, 63}},  {37, {63, 51, 63}},  {38, {63, 39, 39}},  {50, {63, 27, 27}},
    {68, {63, 15, 15}},  {92, {63, 3, 15}},   {93, {63, 3, 3}},    {94, {63, 15, 3}},
    {95, {63, 27, 3}},   {96, {63, 39, 3}},   {97, {63, 47, 3}},   {98, {63, 63, 21}},
    {99, {51, 63, 5}},   {119, {63, 3, 51}},  {120, {63, 3, 39}},  {121, {63, 3, 27}},
    {122, {51, 3, 15}},  {146, {39, 3, 15}},  {164, {27, 3, 15}},  {176, {15, 3, 3}},
    {182, {27, 15, 15}}, {188, {39, 15, 15}}, {200, {51, 15, 15}}, {218, {51, 27, 27}},
    {230, {51, 39, 39}}, {236, {39, 27, 27}}, {241, {39, 27, 39}},
    {242, {3, 3, 3}},    {243, {15, 15, 15}}, {244, {27, 27, 27}}, {245, {39, 39, 39}},
    {246, {51, 51, 51}}, {247, {63, 63, 63}}, {248, {63, 22, 3}},  {249, {39, 7, 5}},
    {250, {36, 36, 63}}, {251, {0, 0, 0}},    {252, {22, 22, 22}}, {253, {38, 38, 38}},
    {254, {52, 52, 52}}, {255, {63, 63, 63}},
};

TEST(BasePalette, KnownEntries) {
  for (const Case& c : kKnown) {
    const Rgb6& got = BasePalette[static_cast<std::size_t>(c.index)];
    // The casts make the components print as numbers; a std::uint8_t would be streamed as a
    // character.
    EXPECT_EQ(got, c.colour) << "entry " << c.index << " is (" << int(got.r) << "," << int(got.g) << ","
                             << int(got.b) << ")";
  }
}

TEST(BasePalette, GreyRampIsNearestToSixtyThreeThirtyFirsts) {
  // Entries 0, 1 and 31 lie outside the ramp: two hold the background and one full red. Entry 16
  // gives 32.52, hence 33, and a tie cannot occur because the divisor 31 is odd.
  for (int i = 2; i <= 30; ++i) {
    const Rgb6& c = BasePalette[static_cast<std::size_t>(i)];
    const int v = static_cast<int>(std::lround(i * 63.0 / 31.0));
    EXPECT_EQ(c, (Rgb6{std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)})) << "entry " << i;
  }
}

// Every colour of the 6x6x6 cube (levels 3..63) appears in 32..247 exactly
// once, except the three that 97..99 replace.
TEST(BasePalette, CubeColoursOnceEachBarTheRetouchedThree) {
  std::map<std::tuple<int, int, int>, int> seen;
  // These are 216 entries, as many as the cube has colours; 97..99 hold colours off the cube's
  // levels, so 213 cube colours remain.
  for (int i = 32; i <= 247; ++i) {
    const Rgb6& c = BasePalette[static_cast<std::size_t>(i)];
    ++seen[{c.r, c.g, c.b}];
  }
  // The colours that the ring walk would have put at 97, 98 and 99.
  const std::tuple<int, int, int> replaced[] = {{63, 51, 3}, {63, 63, 3}, {51, 63, 3}};
  for (int r = 3; r <= 63; r += 12)
    for (int g = 3; g <= 63; g += 12)
      for (int b = 3; b <= 63; b += 12) {
        const std::tuple<int, int, int> key{r, g, b};
        const bool isReplaced = std::find(std::begin(replaced), std::end(replaced), key) != std::end(replaced);
        EXPECT_EQ(seen.count(key) ? seen[key] : 0, isReplaced ? 0 : 1) << r << "," << g << "," << b;
      }
}

// Each hue-ring step changes exactly one component by 12.
TEST(BasePalette, RingNeighboursDifferByOneStep) {
  // The final 242 starts no ring; it only marks the end of the ring 236..241.
  const int ringStarts[] = {32, 38, 50, 68, 92, 122, 146, 164, 176, 182, 188, 200, 218, 230, 236, 242};
  for (int r = 0; r + 1 < 16; ++r)
    for (int i = ringStarts[r]; i < ringStarts[r + 1]; ++i) {
      if (i >= 96 && i <= 99) continue;  // the retouched entries break the walk
      // The last entry of a ring is compared with its first: 37 (63,51,63) wraps to 32 (63,51,51),
      // a difference of 12.
      const int next = i + 1 < ringStarts[r + 1] ? i + 1 : ringStarts[r];
      const Rgb6& a = BasePalette[static_cast<std::size_t>(i)];
      const Rgb6& b = BasePalette[static_cast<std::size_t>(next)];
      // Cube levels lie 12 apart, so between two cube colours a sum of 12 means that one component
      // moved by one level.
      const int d = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
      EXPECT_EQ(d, 12) << "entries " << i << " and " << next;
    }
}

TEST(BasePalette, DuplicateColours) {
  // Some ramp greys round onto later greys: 19 * 63 / 31 is 38.6, so entry 19 equals 245 at 39. A
  // colour therefore does not always identify one index.
  const std::pair<int, int> dups[] = {{0, 1}, {11, 252}, {19, 245}, {25, 246}, {247, 255}};
  for (auto [a, b] : dups) EXPECT_EQ(BasePalette[std::size_t(a)], BasePalette[std::size_t(b)]) << a << "/" << b;
}

TEST(BasePalette, ComponentRange) {
  // Guards against a table that stays within the limit but never reaches full brightness.
  int maxSeen = 0;
  for (int i = 0; i < 256; ++i) {
    const Rgb6& c = BasePalette[static_cast<std::size_t>(i)];
    for (int v : {int(c.r), int(c.g), int(c.b)}) {
      EXPECT_LE(v, 63) << "entry " << i;
      maxSeen = std::max(maxSeen, v);
      if (v == 0) {
        EXPECT_TRUE(i == 31 || i == 251) << "zero component in entry " << i;
      }
    }
  }
  EXPECT_EQ(maxSeen, 63);
}

// The value 32 tells the rounding apart: 32 * 255 / 63 is 129.5, so truncating would give 129 and
// a plain shift by two 128.
TEST(BasePalette, DacScaling) {
  EXPECT_EQ(td::Dac6To8(0), 0);
  EXPECT_EQ(td::Dac6To8(63), 255);
  EXPECT_EQ(td::Dac6To8(46), 186);
  EXPECT_EQ(td::Dac6To8(32), 130);
}

}  // namespace
