// The pacing schedule, driven by a made-up clock.
#include "host/window/frame_pacer.h"

#include <gtest/gtest.h>

namespace td::window {
namespace {

constexpr MonoNs kT0 = 1'000'000'000'000;  // an arbitrary monotonic time

// Deadline k exactly: k frames of 359,200 dots at 25.175 MHz, and
// 1 s / 25,175,000 = 40,000 / 1,007 ns.
constexpr MonoNs Exact(std::int64_t k) { return kT0 + k * 359'200 * 40'000 / 1'007; }

TEST(FramePacer, FirstFrameAnchorsAndIsShownForAWholePeriod) {
  FramePacer p;
  EXPECT_EQ(p.frameFinished(kT0), Exact(1));
  // ... and the next deadline counts from it.
  EXPECT_EQ(p.frameFinished(Exact(1) + 1), Exact(2));
}

TEST(FramePacer, FastFramesWaitForAbsoluteDeadlines) {
  FramePacer p;
  // Each frame is finished 1 ms after the previous present, far ahead.
  MonoNs shown = p.frameFinished(kT0);
  for (int k = 2; k <= 100; ++k) {
    shown = p.frameFinished(shown + 1'000'000);
    ASSERT_EQ(shown, Exact(k)) << k;
  }
  EXPECT_EQ(p.reanchors(), 0u);
}

TEST(FramePacer, NoDriftOverLongRuns) {
  FramePacer p;
  // Frame k begins at the deadline the one before it was given.
  MonoNs shown = p.frameFinished(kT0);
  std::int64_t framesIn60s = 2;  // frames 0 and 1
  for (std::int64_t k = 2; k <= 1'000'000; ++k) {
    shown = p.frameFinished(shown + 500'000);
    if (shown - kT0 < 60'000'000'000) framesIn60s = k + 1;  // frames 0..k began
  }
  EXPECT_EQ(shown, Exact(1'000'000));  // 3 h 57 min on, to the nanosecond
  EXPECT_EQ(framesIn60s, 4206);        // 4,205 whole periods (60 s * 70.086 Hz) and the first
  EXPECT_EQ(Exact(4205) - kT0, 59'997'457'795);
}

struct LateCase {
  const char* what;
  MonoNs lateBy;  // how far after its deadline frame 1 finishes
  bool reanchors;
};

TEST(FramePacer, LatenessWithinToleranceKeepsScheduleBeyondItReanchors) {
  const LateCase cases[] = {
      {"on time", 0, false},
      {"scheduler noise", 300'000, false},
      {"at the tolerance", kLateTolerance, false},
      {"just beyond", kLateTolerance + 1, true},
      {"two frames' work", 14'000'000, true},
  };
  for (const LateCase& c : cases) {
    SCOPED_TRACE(c.what);
    FramePacer p;
    p.frameFinished(kT0);
    const MonoNs finished = Exact(2) + c.lateBy;
    const MonoNs shown = p.frameFinished(finished);
    EXPECT_EQ(shown, finished);  // a late frame is shown at once, never earlier
    EXPECT_EQ(p.reanchors(), c.reanchors ? 1u : 0u);
    // The next frame, finished right away: the old schedule, or one whole
    // period after the late frame, never sooner (no rushing to catch up).
    const MonoNs next = p.frameFinished(shown + 100'000);
    if (c.reanchors) {
      EXPECT_EQ(next, finished + (Exact(1) - kT0));
    } else {
      EXPECT_EQ(next, Exact(3));
    }
  }
}

TEST(FramePacer, ASlowMachineRunsSlowerAndSkipsNothing) {
  // Every frame takes 20 ms of work: one present per 20 ms, each at once.
  FramePacer p;
  MonoNs now = kT0;
  MonoNs previous = p.frameFinished(now);
  for (int k = 1; k <= 50; ++k) {
    now = previous + 20'000'000;
    const MonoNs shown = p.frameFinished(now);
    EXPECT_EQ(shown, now);
    EXPECT_EQ(shown - previous, 20'000'000);
    previous = shown;
  }
  // Frame 1 is 5.7 ms late and re-anchors; so is every one after it.
  EXPECT_EQ(p.reanchors(), 50u);
  // Back to fast frames: on the new anchor's schedule from the last one.
  const MonoNs anchor = previous;
  EXPECT_EQ(p.frameFinished(anchor + 1'000'000), anchor + (Exact(1) - kT0));
}

TEST(FramePacer, StartBeginsANewSchedule) {
  FramePacer p;
  p.frameFinished(kT0);
  p.frameFinished(kT0 + 1'000);
  p.start();  // the next switch to mode 13h, seconds later
  const MonoNs later = kT0 + 5'000'000'000;
  EXPECT_EQ(p.frameFinished(later), later + (Exact(1) - kT0));
  EXPECT_EQ(p.frameFinished(later + 1'000), later + (Exact(2) - kT0));
  EXPECT_EQ(p.reanchors(), 0u);
}

TEST(MonotonicClock, SleepUntilAPastDeadlineReturnsAtOnce) {
  const MonoNs before = MonotonicNow();
  SleepUntil(before - 1'000'000'000);
  EXPECT_GE(MonotonicNow(), before);
  SleepUntil(MonotonicNow() + 2'000'000);
  EXPECT_GE(MonotonicNow(), before + 2'000'000);  // never wakes early
}

}  // namespace
}  // namespace td::window
