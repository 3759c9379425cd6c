// Real-time pacing of the emulated VGA's frames.
//
// Policy (the window's frame sink follows it; see SdlVideo::frameDone):
// - Every finished frame is handed to the window at once (which shows it as
//   soon as it can, see window_thread.h) and has a deadline on the monotonic
//   clock at which the program may begin the next frame.
//   Deadlines are absolute: deadline k = anchor + k * period (frame k - 1
//   since the anchor is shown until then), with the
//   period kept as the VGA's exact fraction (vga/timing.h: 14.268 ms,
//   70.086 Hz), so rounding never accumulates and 60 s hold 4,205 frames.
// - The program sleeps until the deadline (an absolute sleep on the
//   monotonic clock), then takes the key events the window gathered. It
//   never spins.
// - A frame that is done after its deadline goes on at once. If it is later
//   than kLateTolerance, the machine could not keep up: the schedule is
//   re-anchored on that frame, so the program runs slower for as long as it
//   has to and never rushes later frames to win the lost time back.
//   Lateness below the tolerance (scheduler noise) is absorbed by the next
//   sleep without re-anchoring, which keeps the count exact.
// - Sleeping across frames: while the frames that follow can change
//   nothing (the program only waits for a key, see Machine::setKeyWait),
//   the sink sleeps to the deadline of the last of them instead of waking
//   for each (sleepAcross). When it wakes, those frames run in a burst:
//   each is due at once and none counts as late, so the schedule keeps its
//   anchor and the frame after them is on time again.
// - The first frame after start() (the switch to mode 13h) anchors the
//   schedule, and is shown for a whole period like the frames after it:
//   had it gone on at once, the next frame would replace it within a
//   millisecond and the window would never draw it.
//
// Pure logic: the caller passes the current time in, so tests drive it with
// made-up clocks.
#pragma once

#include <cstdint>

#include "vga/timing.h"

namespace td::window {

// Nanoseconds on the monotonic clock.
using MonoNs = std::int64_t;

inline constexpr MonoNs kLateTolerance = 2'000'000;  // 2 ms

class FramePacer {
 public:
  // Forgets the schedule; the next frame anchors a new one.
  void start() {
    started_ = false;
    acrossEnd_ = 0;
  }

  // Called by the frame sink once per finished frame, with the time it was
  // finished. Returns when the program is to go on with the next frame: a
  // deadline to sleep until, or `now` itself when the frame is late (never
  // earlier).
  // Frames slept across (see sleepAcross) get their own deadline even when
  // it has passed, and are never late.
  MonoNs frameFinished(MonoNs now);

  // Called by the frame sink right after frameFinished, when the next
  // `frames` frames change nothing by themselves: the deadline of the last
  // of them, to sleep until (or until something wakes the sink), and those
  // frames may finish after their deadlines without re-anchoring.
  MonoNs sleepAcross(std::int64_t frames);

  // How often the schedule was re-anchored because a frame was late.
  std::uint64_t reanchors() const { return reanchors_; }

 private:
  MonoNs Deadline(std::int64_t index) const {
    return anchor_ + index * vga_timing::kFramePeriodNumNs / vga_timing::kFramePeriodDen;
  }

  bool started_ = false;
  MonoNs anchor_ = 0;
  std::int64_t index_ = 0;  // frames since the anchor
  std::int64_t acrossEnd_ = 0;  // frames up to this index are slept across
  std::uint64_t reanchors_ = 0;
};

// The real monotonic clock (CLOCK_MONOTONIC).
MonoNs MonotonicNow();
// Sleeps until `deadline` on the monotonic clock (absolute, so a late
// wake-up never pushes the next deadline); returns at once if it has passed.
void SleepUntil(MonoNs deadline);

}  // namespace td::window
