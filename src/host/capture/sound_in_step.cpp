#include "host/capture/sound_in_step.h"

#include <cassert>

#include "player/frame_sound.h"

namespace td::capture {

SoundInStep::SoundInStep(int mixRate, std::size_t block)
    : rate_(static_cast<std::uint64_t>(mixRate)),
      lag_(static_cast<std::size_t>(mixRate * kLagMs / 1000) + 2 * block),
      queue_(lag_, 0) {
  assert(mixRate > 0);
}

void SoundInStep::frame(std::span<const std::int16_t> arrived, std::vector<std::int16_t>& share) {
  queue_.insert(queue_.end(), arrived.begin(), arrived.end());
  const std::uint64_t due = SamplesDue(frames_++, rate_);
  auto count = static_cast<std::size_t>(due - given_);
  given_ = due;
  share.clear();

  // Keep what stays queued after this frame's share near the lag.
  const std::size_t after = queue_.size() > count ? queue_.size() - count : 0;
  if (after > 2 * lag_) {
    const std::size_t excess = after - lag_;
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(excess));
    slipped_ += excess;
  } else if (after > lag_ + lag_ / 2) {
    queue_.pop_front();
    ++slipped_;
  } else if (after < lag_ / 2 && count > 0) {
    // The next sample twice: one fewer taken from the queue.
    share.push_back(queue_.empty() ? last_ : queue_.front());
    --count;
    ++slipped_;
  }
  while (count > 0 && !queue_.empty()) {
    last_ = queue_.front();
    share.push_back(last_);
    queue_.pop_front();
    --count;
  }
  // Nothing more arrived (the device stopped): the last sample held.
  share.insert(share.end(), count, last_);
  slipped_ += count;
}

}  // namespace td::capture
