// The pacing schedule, driven by a made-up clock.
#include "host/window/frame_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// Frames 0 and 1 paced, then frame 2 finishes 1 ms after its frame began
// and the sink sleeps across the 5 frames after it (3..7).
struct Idle {
  FramePacer pacer;
  MonoNs frame2Deadline = 0;
  MonoNs wakeAt = 0;
  Idle() {
    pacer.frameFinished(kT0);
    pacer.frameFinished(Exact(1) + 1'000'000);
    frame2Deadline = pacer.frameFinished(Exact(2) + 1'000'000);
    wakeAt = pacer.sleepAcross(5);
  }
};

TEST(FramePacer, SleepingAcrossAsksForTheLastFramesDeadline) {
  Idle idle;
  EXPECT_EQ(idle.frame2Deadline, Exact(3));
  EXPECT_EQ(idle.wakeAt, Exact(8));  // frame 7's: frame 8 begins then
}

struct WakeCase {
  const char* what;
  MonoNs wokeAfter;  // after the deadline asked for
  bool nextLate;     // frame 8, finished right after the burst, re-anchors
};

TEST(FramePacer, FramesDueAfterTheSleepRunAtOnceAndAreNotLate) {
  const WakeCase cases[] = {
      {"on time", 50'000, false},
      {"late within the tolerance", kLateTolerance - 100'000, false},
      // The wake itself beyond the tolerance: frame 8 is late as a frame
      // of a slow machine would be.
      {"late beyond the tolerance", 3 * kLateTolerance, false},
      {"late by more than a frame", 20'000'000, true},
  };
  for (const WakeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Idle idle;
    MonoNs now = idle.wakeAt + c.wokeAfter;
    // The burst: each frame a few microseconds of work, each given its own
    // deadline though it has passed, none counted late.
    for (int k = 3; k <= 7; ++k) {
      now += 5'000;
      ASSERT_EQ(idle.pacer.frameFinished(now), Exact(k + 1)) << k;
    }
    EXPECT_EQ(idle.pacer.reanchors(), 0u);
    // Frame 8, drawn after the burst, is on the old schedule unless the
    // wake left it more than the tolerance behind.
    now += 1'000'000;
    const MonoNs next = idle.pacer.frameFinished(now);
    if (c.nextLate) {
      EXPECT_EQ(next, now);
      EXPECT_EQ(idle.pacer.reanchors(), 1u);
    } else {
      EXPECT_EQ(next, std::max(now, Exact(9)));
      EXPECT_EQ(idle.pacer.reanchors(), 0u);
    }
  }
}

// A frame whose deadline passed in the sleep takes the keys that arrived
// by that deadline (SdlVideo::frameDone): a key that ends the sleep early
// goes to the first frame whose deadline comes after it, as when every
// frame is paced.
TEST(FramePacer, AKeyEndingTheSleepGoesToTheFrameDueAfterIt) {
  for (int due = 3; due <= 7; ++due) {
    SCOPED_TRACE(due);
    Idle idle;
    // Arrives just after frame `due - 1`'s deadline; the sink wakes 40 us on.
    const MonoNs arrived = Exact(due) + 10;
    MonoNs now = arrived + 40'000;
    int takenAt = -1;
    for (int k = 3; k <= 7 && takenAt < 0; ++k) {
      now += 5'000;
      const MonoNs deadline = idle.pacer.frameFinished(now);
      now = std::max(now, deadline);  // the sink sleeps to a deadline not passed
      if (arrived <= deadline) takenAt = k;
    }
    EXPECT_EQ(takenAt, due);
    EXPECT_EQ(idle.pacer.reanchors(), 0u);
    EXPECT_EQ(now, Exact(due + 1));  // the paced frame `due` ended there too
  }
}

TEST(FramePacer, ARestartForgetsTheFramesSleptAcross) {
  Idle idle;
  idle.pacer.start();
  const MonoNs later = kT0 + 5'000'000'000;
  idle.pacer.frameFinished(later);
  // Frame 1 of the new schedule, 20 ms late, is late again.
  const MonoNs late = later + (Exact(2) - kT0) + 20'000'000;
  EXPECT_EQ(idle.pacer.frameFinished(late), late);
  EXPECT_EQ(idle.pacer.reanchors(), 1u);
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
