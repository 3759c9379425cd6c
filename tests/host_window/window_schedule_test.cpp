// The window thread's schedule, driven by a made-up clock.
#include "host/window/window_schedule.h"

#include <gtest/gtest.h>

namespace td::window {
namespace {

constexpr MonoNs kT0 = 1'000'000'000'000;  // an arbitrary monotonic time
constexpr MonoNs kMs = 1'000'000;
using Sleep = WindowSchedule::Sleep;

TEST(WindowSchedule, OnXItSleepsOnTheSocketUntilTheSafetyPump) {
  WindowSchedule s(/*socket=*/true);
  // A frame handed over while it sleeps on the socket does not wake it for
  // the pump: the socket brings the events.
  s.woke(kT0);
  EXPECT_EQ(s.sleep(kT0, true, 0, false), (Sleep{kT0 + WindowSchedule::kSafetyPump, true}));
  EXPECT_FALSE(s.frameHandedOver(kT0 + 10 * kMs, kT0, false));
  s.woke(kT0 + kMs);
  // Events it acted on (a key): still on the socket.
  EXPECT_EQ(s.sleep(kT0 + kMs, true, 3, true), (Sleep{kT0 + kMs + WindowSchedule::kSafetyPump, true}));
}

TEST(WindowSchedule, WithoutASocketItPumpsBeforeEachFrame) {
  WindowSchedule s(/*socket=*/false);
  s.woke(kT0);
  // No frame yet: the idle pump.
  EXPECT_EQ(s.sleep(kT0, false, 0, false), (Sleep{kT0 + WindowSchedule::kIdlePump, false}));
  // A frame whose pump comes before that sleep ends wakes it now...
  const MonoNs pump = kT0 + 14 * kMs - kPumpLead;
  EXPECT_TRUE(s.frameHandedOver(pump, kT0, false));
  // ... to sleep until the pump, and then to the next frame's pump, one
  // frame period on, while no new frame comes.
  s.woke(kT0 + kMs);
  EXPECT_EQ(s.sleep(kT0 + kMs, false, 0, false), (Sleep{pump, false}));
  s.woke(pump);
  EXPECT_EQ(s.sleep(pump, false, 0, false), (Sleep{pump + WindowSchedule::kFramePeriod, false}));
  // The next frame's pump is that one: no wake-up needed.
  EXPECT_FALSE(s.frameHandedOver(pump + WindowSchedule::kFramePeriod, kT0, false));
  // A frame due sooner than the sleep's end (the schedule re-anchored)
  // wakes it; one within the slack does not.
  EXPECT_FALSE(s.frameHandedOver(pump + WindowSchedule::kFramePeriod - WindowSchedule::kPumpSlack,
                                 kT0, false));
  EXPECT_TRUE(s.frameHandedOver(pump + kMs, kT0, false));
}

TEST(WindowSchedule, APumpWithinTheSlackIsDueAtOnce) {
  struct Case {
    const char* what;
    MonoNs wokeBefore;  // how long before the pump time it woke
    bool due;           // it pumps for that frame now
  };
  const Case cases[] = {
      {"at the pump", 0, true},
      {"within the slack", WindowSchedule::kPumpSlack, true},
      {"just before the slack", WindowSchedule::kPumpSlack + 1, false},
      {"a millisecond early", kMs, false},
  };
  for (const Case& c : cases) {
    WindowSchedule s(false);
    const MonoNs pump = kT0 + 10 * kMs;
    s.frameHandedOver(pump, kT0, false);
    s.woke(pump - c.wokeBefore);
    const Sleep next = s.sleep(pump - c.wokeBefore, false, 0, false);
    EXPECT_EQ(next.until, c.due ? pump + WindowSchedule::kFramePeriod : pump) << c.what;
  }
}

TEST(WindowSchedule, LongAfterTheLastFrameItIdles) {
  WindowSchedule s(false);
  const MonoNs pump = kT0;
  s.frameHandedOver(pump, kT0, false);
  s.woke(pump);
  s.sleep(pump, false, 0, false);
  // The program stopped handing frames over (between effects).
  const MonoNs later = pump + WindowSchedule::kFramePeriod + kMs;
  s.woke(later);
  EXPECT_EQ(s.sleep(later, false, 0, false), (Sleep{later + WindowSchedule::kIdlePump, false}));
}

TEST(WindowSchedule, EventsOfNoUseKeepItOffTheSocketUntilAQuietPump) {
  WindowSchedule s(/*socket=*/true);
  const MonoNs pump = kT0 + 5 * kMs;
  s.woke(kT0);
  // The pointer moving over the window: events seen, none acted on. It
  // pumps on the schedule, not woken by the socket...
  EXPECT_EQ(s.sleep(kT0, true, 40, false), (Sleep{kT0 + WindowSchedule::kIdlePump, false}));
  // ... so a frame wakes it for its pump.
  EXPECT_TRUE(s.frameHandedOver(pump, kT0, false));
  s.woke(kT0 + kMs);
  EXPECT_EQ(s.sleep(kT0 + kMs, true, 0, false).socket, true);  // a quiet pump: the socket again
  // A dead connection (no socket any more): on the schedule for good.
  s.woke(kT0 + 2 * kMs);
  EXPECT_EQ(s.sleep(kT0 + 2 * kMs, false, 0, false), (Sleep{pump, false}));
}

TEST(WindowSchedule, AnAwakeThreadIsNeverWokenForAPump) {
  WindowSchedule s(false);
  s.woke(kT0);  // awake, not yet asleep again
  EXPECT_FALSE(s.frameHandedOver(kT0 + kMs, kT0, false));
}

// On the socket, a changed frame wakes the thread, unless it sleeps for an
// expected frame (the blink after a sleep across) and wakes within
// kFrameWait anyway.
TEST(WindowSchedule, TheFrameAfterASleepAcrossIsTakenWhenTheThreadWakesForIt) {
  constexpr MonoNs kWait = WindowSchedule::kFrameWait;
  constexpr MonoNs kWake = kT0 + 100 * kMs;  // the program's thread wakes then
  struct Case {
    const char* what;
    MonoNs handedOver;  // the next changed frame
    bool wakes;         // ... wakes the window's thread
  };
  const Case cases[] = {
      {"right after the program's wake", kWake + kMs / 10, false},
      {"as the window's sleep ends", kWake + kWait, false},
      {"a key's echo, long before", kWake - 50 * kMs, true},
      {"just before the window wakes within kFrameWait", kWake - 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowSchedule s(/*socket=*/true);
    s.woke(kT0);
    // The blink's frame, changed, and the sleep across after it.
    EXPECT_TRUE(s.frameHandedOver(kT0 + 14 * kMs, kT0, true));
    s.frameExpected(kWake);
    EXPECT_EQ(s.sleep(kT0 + kMs, true, 0, false), (Sleep{kWake + kWait, true}));
    EXPECT_EQ(s.frameHandedOver(c.handedOver + 14 * kMs, c.handedOver, true), c.wakes);
    // Unchanged frames (the ones slept across) never wake it.
    EXPECT_FALSE(s.frameHandedOver(c.handedOver + 15 * kMs, c.handedOver, false));
    // Woken, it sleeps on the socket as before: the frame came.
    const MonoNs woke = c.wakes ? c.handedOver : kWake + kWait;
    s.woke(woke);
    EXPECT_EQ(s.sleep(woke, true, 0, false), (Sleep{woke + WindowSchedule::kSafetyPump, true}));
  }
}

TEST(WindowSchedule, AnExpectedFrameThatComesLateWakesTheThread) {
  WindowSchedule s(/*socket=*/true);
  const MonoNs wake = kT0 + 100 * kMs;
  s.woke(kT0);
  s.frameHandedOver(kT0 + 14 * kMs, kT0, true);
  s.frameExpected(wake);
  // Woken early by the socket (an event of no use): the sleep still ends
  // for the frame.
  s.woke(kT0 + 50 * kMs);
  EXPECT_EQ(s.sleep(kT0 + 50 * kMs, true, 0, false).until, wake + WindowSchedule::kFrameWait);
  // The program's thread is late: the frame is not there when the sleep
  // ends, and it wakes the thread when it comes.
  const MonoNs ended = wake + WindowSchedule::kFrameWait;
  s.woke(ended);
  EXPECT_EQ(s.sleep(ended, true, 0, false), (Sleep{ended + WindowSchedule::kSafetyPump, true}));
  EXPECT_TRUE(s.frameHandedOver(ended + 20 * kMs, ended + 5 * kMs, true));
}

TEST(WindowSchedule, ThePumpAfterAPresentIsLeftOutOnlyWhileNothingWaits) {
  constexpr MonoNs kSkip = WindowSchedule::kPumpSkip;
  struct Case {
    const char* what;
    bool socket;       // the last sleep was on the socket
    bool queued;       // events wait
    MonoNs sincePump;  // since the last pump
    bool skipped;
  };
  const Case cases[] = {
      {"on the socket, nothing waits", true, false, kMs, true},
      {"events wait", true, true, kMs, false},
      {"the last pump kPumpSkip ago", true, false, kSkip, false},
      {"just within kPumpSkip", true, false, kSkip - 1, true},
      {"on the pump schedule", false, false, kMs, false},
  };
  for (const Case& c : cases) {
    WindowSchedule s(/*socket=*/true);
    s.woke(kT0);
    s.pumped(kT0);
    s.sleep(kT0, c.socket, 0, false);
    EXPECT_EQ(s.skipPump(kT0 + c.sincePump, c.queued), c.skipped) << c.what;
  }
}

}  // namespace
}  // namespace td::window
