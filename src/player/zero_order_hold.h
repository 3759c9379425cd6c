// Converts the mix rate to the audio device's rate by holding each sample
// until the next one is due, as the old DACs did. Exact: the positions are
// kept as a fraction of the two rates, so nothing drifts.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace td {

class ZeroOrderHold {
 public:
  // `maxFrames`: the most target samples one convert() fills. Everything
  // the conversion needs is allocated here, none of it in convert().
  ZeroOrderHold(int sourceRate, int targetRate, std::size_t maxFrames)
      : source_(sourceRate),
        target_(targetRate),
        maxFrames_(maxFrames),
        buffer_(MaxPull(sourceRate, targetRate, maxFrames) + 1) {
    assert(sourceRate > 0 && targetRate > 0);
  }

  // The most source samples one convert() pulls.
  static std::size_t MaxPull(int sourceRate, int targetRate, std::size_t maxFrames) {
    return maxFrames * static_cast<std::size_t>(sourceRate) / static_cast<std::size_t>(targetRate) +
           1;
  }

  // Fills `frames` target samples. Each target sample i shows the source
  // sample floor(i * sourceRate / targetRate), counted from the start.
  // `pull(into, n)` fills n source samples at `sourceRate`; it is called
  // once, with exactly the samples these frames show or pass over (none
  // ahead), or not at all when they only hold the last one.
  template <typename Pull>
  void convert(std::int16_t* out, std::size_t frames, Pull&& pull) {
    assert(frames <= maxFrames_);
    if (frames == 0) return;
    // The source sample of the last target sample: shown_ + whole steps.
    const std::int64_t span = remainder_ + static_cast<std::int64_t>(frames - 1) * source_;
    const std::int64_t last = shown_ + span / target_;
    const auto count = static_cast<std::size_t>(last + 1 - taken_);
    // buffer_[0] holds source sample taken_ - 1, the one still shown.
    if (count > 0) pull(buffer_.data() + 1, count);
    const std::int16_t* pulled = buffer_.data() + 1;
    auto at = static_cast<std::ptrdiff_t>(shown_ - taken_);
    std::int64_t remainder = remainder_;
    if (source_ < target_) {
      // At most one source step a target sample: without a branch, as the
      // steps come irregularly (4 or 5 target samples each at 11 to 48 kHz).
      for (std::size_t i = 0; i < frames; ++i) {
        out[i] = pulled[at];
        remainder += source_;
        const bool next = remainder >= target_;
        at += next;
        remainder -= next ? target_ : 0;
      }
    } else {
      for (std::size_t i = 0; i < frames; ++i) {
        out[i] = pulled[at];
        remainder += source_;
        while (remainder >= target_) {
          remainder -= target_;
          ++at;
        }
      }
    }
    shown_ = taken_ + at;
    remainder_ = remainder;
    taken_ = last + 1;
    buffer_[0] = buffer_[count];
  }

 private:
  std::int64_t source_;
  std::int64_t target_;
  std::size_t maxFrames_;
  std::int64_t shown_ = 0;      // the source sample of the next target sample
  std::int64_t remainder_ = 0;  // (next target * source) mod target
  std::int64_t taken_ = 0;      // source samples pulled so far
  std::vector<std::int16_t> buffer_;
};

}  // namespace td
