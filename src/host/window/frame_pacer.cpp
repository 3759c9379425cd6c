#include "host/window/frame_pacer.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <ctime>

namespace td::window {

MonoNs FramePacer::frameFinished(MonoNs now) {
  if (!started_) {
    started_ = true;
    anchor_ = now;
    index_ = 0;
  }
  ++index_;
  const MonoNs deadline = Deadline(index_);
  // Slept across: due, not late (the sink takes the keys that came before
  // its deadline).
  if (now <= deadline || index_ <= acrossEnd_) return deadline;
  if (now - deadline > kLateTolerance) {
    // Behind: this frame becomes the new anchor and is shown now.
    ++reanchors_;
    anchor_ = now;
    index_ = 0;
    acrossEnd_ = 0;
  }
  return now;
}

MonoNs FramePacer::sleepAcross(std::int64_t frames) {
  assert(started_ && frames > 0);
  acrossEnd_ = std::max(acrossEnd_, index_ + frames);
  return Deadline(index_ + frames);
}

MonoNs MonotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<MonoNs>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void SleepUntil(MonoNs deadline) {
  // Frames run in a burst pass deadlines gone by: no system call for them.
  if (deadline <= MonotonicNow()) return;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadline / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(deadline % 1'000'000'000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace td::window
