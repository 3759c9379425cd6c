// The music in step with the frames, as the page plays it: each finished
// frame takes from the mixer the samples due by its end (SamplesDue, as the
// renderer does) and converts them to the audio output's rate by the same
// zero-order hold as the SDL audio. Picture and music cannot drift apart:
// no frame, no samples.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/frame_sound.h"
#include "player/module_mixer.h"
#include "player/zero_order_hold.h"

namespace td::web {

class FrameAudio {
 public:
  // `outputRate`: the audio output's rate in Hz; 0 gives the mix rate.
  explicit FrameAudio(int outputRate) : outputRate_(outputRate) {}

  // Called by the frame sink once a finished frame, with the playing mixer
  // or null: the samples of this frame at the output rate (none while
  // nothing plays). Valid until the next call.
  const std::vector<std::int16_t>& frame(ModuleMixer* mixer) {
    out_.clear();
    if (mixer == nullptr) return out_;
    const int mixRate = mixer->mixRate();
    const int rate = outputRate_ > 0 ? outputRate_ : mixRate;
    if (!hold_) hold_ = std::make_unique<ZeroOrderHold>(mixRate, rate, kMaxFrameSamples);
    const std::uint64_t due = SamplesDue(frames_++, static_cast<std::uint64_t>(rate));
    out_.resize(static_cast<std::size_t>(due - written_));
    written_ = due;
    hold_->convert(out_.data(), out_.size(),
                   [mixer](std::int16_t* into, std::size_t n) { mixer->mix(into, n); });
    return out_;
  }

 private:
  // One frame's samples at the highest output rate browsers offer (768 kHz).
  static constexpr std::size_t kMaxFrameSamples = 768000 / 70 + 1;

  int outputRate_;
  std::unique_ptr<ZeroOrderHold> hold_;
  std::uint64_t frames_ = 0;   // frames since the music started
  std::uint64_t written_ = 0;  // output samples so far
  std::vector<std::int16_t> out_;
};

}  // namespace td::web
