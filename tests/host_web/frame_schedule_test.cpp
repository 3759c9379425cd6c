/*
 * Feeds the schedule invented times in milliseconds and checks how many frames it lets run. Page
 * holds the count of frames already run, passes it in with the time and adds what came due, so a
 * test sees one tick's frames as the return value and the sum in `run`.
 */
#include "host/web/frame_schedule.h"

#include <gtest/gtest.h>

namespace td::web {
namespace {

// Runs the frames due at each tick, as the sink does.
struct Page {
  FrameSchedule schedule;
  std::uint64_t run = 0;
  std::uint64_t tick(double ms) {
    const std::uint64_t due = schedule.tick(ms, run);
    // The schedule gives a running total, not a step; when it lies below `run`, the unsigned
    // difference would wrap to a huge count, so 0 is taken.
    const std::uint64_t ran = due > run ? due - run : 0;
    run += ran;
    return ran;
  }
};

TEST(FrameSchedule, At60HzRunsEveryFrameOf70Hz) {
  Page page;
  for (int i = 0; i <= 600; ++i) page.tick(i * 1000.0 / 60.0);  // 10 s
  EXPECT_EQ(page.schedule.lost(), 0u);
  EXPECT_NEAR(static_cast<double>(page.run), 1 + 10 * vga_timing::kFrameRateHz, 1.0);
}

TEST(FrameSchedule, At144HzSomeAnimationFramesRunNone) {
  Page page;
  int idle = 0;
  for (int i = 0; i <= 1440; ++i) idle += page.tick(i * 1000.0 / 144.0) == 0;
  EXPECT_EQ(page.schedule.lost(), 0u);
  // 1441 ticks share about 701 frames, so some 740 ticks run none.
  EXPECT_GT(idle, 600);
  EXPECT_NEAR(static_cast<double>(page.run), 1 + 10 * vga_timing::kFrameRateHz, 1.0);
}

TEST(FrameSchedule, AfterAStallCatchesUpABoundedNumberThenGoesOnFromThePresent) {
  Page page;
  page.tick(0);
  page.tick(1000.0 / 60);
  const std::uint64_t before = page.run;
  EXPECT_EQ(page.tick(1000.0 / 60 + 2000.0), FrameSchedule::kMaxCatchUp);  // a 2 s stall
  // Some 140 frames fall due in 2 s; those beyond the catch-up are dropped and counted here.
  EXPECT_GT(page.schedule.lost(), 130u);
  const std::uint64_t lost = page.schedule.lost();
  const std::uint64_t after = page.run;
  EXPECT_EQ(after, before + FrameSchedule::kMaxCatchUp);
  // From there on at the normal pace, nothing more lost.
  std::uint64_t ran = 0;
  for (int i = 1; i <= 60; ++i) ran += page.tick(1000.0 / 60 + 2000.0 + i * 1000.0 / 60);
  EXPECT_EQ(page.schedule.lost(), lost);
  EXPECT_NEAR(static_cast<double>(ran), vga_timing::kFrameRateHz, 1.0);
}

TEST(FrameSchedule, ATimeGoingBackRunsNothing) {
  Page page;
  page.tick(1000);
  page.tick(1100);
  EXPECT_EQ(page.tick(500), 0u);
}

}  // namespace
}  // namespace td::web
