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
  // `pull(out, n)` fills n source samples at `sourceRate`.
  ZeroOrderHold(int sourceRate, int targetRate) : source_(sourceRate), target_(targetRate) {
    assert(sourceRate > 0 && targetRate > 0);
  }

  // Fills `frames` target samples. Each target sample i shows the source
  // sample floor(i * sourceRate / targetRate), counted from the start.
  template <typename Pull>
  void convert(std::int16_t* out, std::size_t frames, Pull&& pull) {
    for (std::size_t i = 0; i < frames; ++i) {
      // Source samples due by this target sample.
      while (due_ >= 0) {
        if (next_ == buffer_.size()) {
          pull(buffer_.data(), buffer_.size());
          next_ = 0;
        }
        held_ = buffer_[next_++];
        due_ -= target_;
      }
      out[i] = held_;
      due_ += source_;
    }
  }

 private:
  static constexpr std::size_t kBlock = 64;
  std::int64_t source_;
  std::int64_t target_;
  std::int64_t due_ = 0;  // source * i - target * (samples taken), shifted
  std::vector<std::int16_t> buffer_ = std::vector<std::int16_t>(kBlock);
  std::size_t next_ = kBlock;  // empty: the first sample pulls a block
  std::int16_t held_ = 0;
};

}  // namespace td
