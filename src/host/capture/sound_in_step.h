// The sound track of a recording in the window, in step with its frames.
//
// The pictures of a recording are the VGA's frames at 70.086 per second;
// its sound is what the audio device was given, as the player mixed it.
// The two come from different clocks (the device's and the pacer's), and
// the device takes its samples in blocks, so the number that arrives while
// one frame is shown varies. Each frame gets exactly its share of the
// emulated time (SamplesDue) from a queue of what arrived, which runs a
// lag behind: kLagMs and two of the device's blocks (a block arrives
// whole, ahead of the frames that show it). The track starts with that
// much silence, so a block that comes late is still in time. When the
// queue drifts from the lag (clock drift, or a program that ran slower
// than 70 Hz for a while), one sample a frame is dropped or repeated (a
// 1 % pitch change for that moment, too small to hear); past twice the lag
// the excess is dropped at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace td::capture {

class SoundInStep {
 public:
  static constexpr int kLagMs = 30;

  // `block`: the most samples that arrive at once (SampleTap::block()).
  SoundInStep(int mixRate, std::size_t block);

  // The queue's length it keeps: the track's silence at the start.
  std::size_t lag() const { return lag_; }

  // At the end of each frame, with the samples that arrived during it;
  // `share` gets exactly this frame's.
  void frame(std::span<const std::int16_t> arrived, std::vector<std::int16_t>& share);

  // Samples dropped or repeated so far to stay in step.
  std::uint64_t slipped() const { return slipped_; }

 private:
  std::uint64_t rate_;
  std::size_t lag_;
  std::deque<std::int16_t> queue_;
  std::uint64_t frames_ = 0;
  std::uint64_t given_ = 0;
  std::int16_t last_ = 0;
  std::uint64_t slipped_ = 0;
};

}  // namespace td::capture
