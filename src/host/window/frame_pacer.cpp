#include "host/window/frame_pacer.h"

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
  if (now <= deadline) return deadline;
  if (now - deadline > kLateTolerance) {
    // Behind: this frame becomes the new anchor and is shown now.
    ++reanchors_;
    anchor_ = now;
    index_ = 0;
  }
  return now;
}

MonoNs MonotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<MonoNs>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void SleepUntil(MonoNs deadline) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadline / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(deadline % 1'000'000'000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace td::window
