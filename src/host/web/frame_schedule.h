// The page's pacing: at each animation frame the emulated frames due by
// then at 70.086 Hz from the elapsed time. After a stall (a hidden tab, a
// busy page) at most kMaxCatchUp frames are run at once; the frames beyond
// them are not run (counted as lost) and the schedule goes on from the
// present. Pure logic, times in milliseconds from the page's clock.
#pragma once

#include <cmath>
#include <cstdint>

#include "vga/timing.h"

namespace td::web {

class FrameSchedule {
 public:
  // About 114 ms of emulated time: a page that falls behind by more than
  // that is not made to run in a burst.
  static constexpr std::uint64_t kMaxCatchUp = 8;

  // The frame sink, at each animation frame at time `nowMs`, with the
  // frames run so far: the total that should have run by now.
  std::uint64_t tick(double nowMs, std::uint64_t run) {
    if (!started_) {
      started_ = true;
      rebase(nowMs, run);
      return due_;
    }
    const double frames = (nowMs - originMs_) * vga_timing::kFrameRateHz / 1000.0;
    due_ = base_ + static_cast<std::uint64_t>(std::floor(std::max(frames, 0.0)));
    if (due_ > run + kMaxCatchUp) {
      lost_ += due_ - (run + kMaxCatchUp);
      rebase(nowMs, run + kMaxCatchUp - 1);
    }
    return due_;
  }
  std::uint64_t due() const { return due_; }
  // Frames not run after stalls.
  std::uint64_t lost() const { return lost_; }

 private:
  // The frame after `run` is due at `nowMs`.
  void rebase(double nowMs, std::uint64_t run) {
    originMs_ = nowMs;
    base_ = run + 1;
    due_ = base_;
  }

  bool started_ = false;
  double originMs_ = 0;
  std::uint64_t base_ = 0;  // frames due at originMs_
  std::uint64_t due_ = 0;
  std::uint64_t lost_ = 0;
};

}  // namespace td::web
