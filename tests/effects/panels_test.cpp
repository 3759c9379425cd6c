/*
 * Checks panel drawing and shuffling without running the scroller or a machine. The drawing tests
 * pass a bus that logs writes, then compare offsets, values and order with the source pictures.
 * The shuffling tests set the clock by hand, so each order follows from a chosen time of day, and
 * look at single orders as well as their distribution.
 */
#include "effects/panels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "assets/pictures.h"
#include "effects_harness.h"

namespace td {
namespace {

// Records every video-memory write instead of performing it.
class WriteLog final : public bus::Bus {
 public:
  void out(std::uint16_t, std::uint8_t) override { ++portAccesses; }
  std::uint8_t in(std::uint16_t) override {
    ++portAccesses;
    return 0xFF;
  }
  void writeVideo(std::uint16_t offset, std::uint8_t value) override {
    writes.emplace_back(offset, value);
  }
  void writeTextVideo(std::uint16_t, std::uint8_t) override { ADD_FAILURE() << "text memory"; }
  std::uint8_t readTextVideo(std::uint16_t) override { return 0xFF; }
  std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
  int portAccesses = 0;
};

struct ColumnCase {
  std::int16_t code;
  std::int16_t column;
  const Picture* picture;
  // Row 2 of a picture starts at 2 * 320 = 640; odd codes take the lower half, 100 rows on, at 102
  // * 320 = 32640. Code 5, column 200 gives 32840.
  int firstSourceByte;  // picture byte of half-row 2
};

TEST(DrawPanelColumn, CopiesHalfRows2To99DownTheColumn) {
  const ColumnCase cases[] = {
      {2, 0, &PanelPicture1, 640},     {3, 0, &PanelPicture1, 32640},
      {4, 17, &PanelPicture2, 657},    {5, 200, &PanelPicture2, 32840},
      {6, 100, &PanelPicture3, 740},   {7, 1, &PanelPicture3, 32641},
      {8, 319, &PanelPicture4, 959},   {9, 319, &PanelPicture4, 32959},
  };
  for (const ColumnCase& c : cases) {
    WriteLog log;
    DrawPanelColumn(log, c.code, c.column);
    // Fatal on mismatch, because the loop below indexes 98 entries.
    ASSERT_EQ(log.writes.size(), 98u) << c.code;
    EXPECT_EQ(log.portAccesses, 0);
    for (int i = 0; i < 98; ++i) {
      const auto [offset, value] = log.writes[static_cast<std::size_t>(i)];
      // Half-row 2 lands on screen row 102 (102 * 320 = 32640) and half-row 99 on row 199. At
      // column 319 that last write is 63999, the final byte of a 320 x 200 screen.
      EXPECT_EQ(offset, 32640 + c.column + 320 * i) << c.code << " row " << i;
      EXPECT_EQ(value, (*c.picture)[static_cast<std::size_t>(c.firstSourceByte + 320 * i)]);
    }
    if (c.column == 319) {
      EXPECT_EQ(log.writes.back().first, 63999);
    }
  }
}

TEST(DrawPanelColumn, CodesOutside2To9DrawNothing) {
  // 1 and 10 sit just outside the two ends of the range.
  const std::int16_t codes[] = {0, 1, 10, -1, 11, 255};
  for (std::int16_t code : codes) {
    WriteLog log;
    DrawPanelColumn(log, code, 5);
    EXPECT_TRUE(log.writes.empty()) << code;
  }
}

TEST(ShufflePanels, EveryShuffleIsAPermutationSeededByTheTimeOfDay) {
  test::SetClock clock;
  std::map<std::vector<std::uint8_t>, int> seen;
  for (int i = 0; i < 2000; ++i) {
    // Treats i as hundredths of a second since midnight, so no two runs share a time: i = 1999 is
    // 0:00:19.99.
    clock.now = {static_cast<std::uint8_t>(i / 360000 % 24), static_cast<std::uint8_t>(i / 6000 % 60),
                 static_cast<std::uint8_t>(i / 100 % 60), static_cast<std::uint8_t>(i % 100)};
    PanelOrderTable order;
    // A filler that is no panel code, so a write to entries 0 or 1 would show.
    order.fill(0xEE);
    ShufflePanels(order, clock);
    std::vector<std::uint8_t> slots(order.begin() + 2, order.end());
    std::vector<std::uint8_t> sorted = slots;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<std::uint8_t>{2, 3, 4, 5, 6, 7, 8, 9})) << i;
    EXPECT_EQ(order[0], 0xEE);  // entries 0 and 1 are not the table's
    ++seen[slots];
  }
  EXPECT_EQ(clock.reads, 2000);  // seeded anew at every shuffle
  EXPECT_GT(seen.size(), 1900u);  // 8! = 40320 orders: repeats are rare

  // The same time of day gives the same order.
  PanelOrderTable a{}, b{};
  clock.now = {1, 2, 3, 4};
  ShufflePanels(a, clock);
  ShufflePanels(b, clock);
  EXPECT_EQ(a, b);
}

TEST(ShufflePanels, SlotsAreUniformlyDistributed) {
  test::SetClock clock;
  int counts[10][10] = {};
  const int runs = 8000;
  for (int i = 0; i < runs; ++i) {
    clock.now = {0, static_cast<std::uint8_t>(i / 6000), static_cast<std::uint8_t>(i / 100 % 60),
                 static_cast<std::uint8_t>(i % 100)};
    PanelOrderTable order{};
    ShufflePanels(order, clock);
    for (int slot = 2; slot <= 9; ++slot) ++counts[slot][order[static_cast<std::size_t>(slot)]];
  }
  for (int slot = 2; slot <= 9; ++slot) {
    for (int code = 2; code <= 9; ++code) {
      // Each code is expected 8000 / 8 = 1000 times per slot. The standard deviation is about 30,
      // so 150 allows some five of them.
      EXPECT_NEAR(counts[slot][code], runs / 8, 150) << "slot " << slot << " code " << code;
    }
  }
}

}  // namespace
}  // namespace td
