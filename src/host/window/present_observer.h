// What the window reports of each frame, for measurements (the pacing
// benchmark, tests): the program thread's timing and the window thread's
// presents.
#pragma once

#include <cstdint>

#include "host/window/frame_pacer.h"
#include "vga/frame.h"

namespace td::window {

// One frame as the program's thread saw it, on the monotonic clock.
struct FrameTiming {
  std::uint64_t number = 0;  // the VGA's frame number
  MonoNs finished = 0;       // the VGA handed the frame over
  MonoNs deadline = 0;       // when the next frame was due to begin
  MonoNs woke = 0;           // the sleep ended: the next frame begins
  bool reanchored = false;   // the frame was late and began a new schedule
  bool changed = false;      // rows differed from the frame before: the window draws it
  std::int64_t sleptAcross = 0;  // the frames after it slept across (FramePacer::sleepAcross)
};

// For measurements (the pacing benchmark, tests).
class PresentObserver {
 public:
  virtual ~PresentObserver() = default;
  // On the program's thread, at the end of every frame sink call, before
  // the key events are handed to the keyboard.
  virtual void frameTimed(const FrameTiming& timing) = 0;
  // On the window's thread, each time its present returned: a frame with
  // changed rows that it took over (the newest one; an older one it had no
  // time for is never drawn), or the picture on screen drawn again after
  // the window's pixels were lost. A frame without changes is not taken
  // and not reported. `shown` is the picture drawn, with the fields of the
  // newest frame handed over; it is valid during the call.
  virtual void framePresented(const Frame& shown, MonoNs presented) = 0;
};

}  // namespace td::window
