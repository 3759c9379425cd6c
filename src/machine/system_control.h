// System control port 0x61. Bits 0 (timer-2 gate) and 1 (speaker data) switch
// the PC speaker. The speaker driver of the music player, on its own audio
// thread, reads the bits to know whether the speaker may sound, so the port
// is atomic.
#pragma once

#include <atomic>
#include <cstdint>

namespace td {

class SystemControlPort {
 public:
  static constexpr std::uint8_t kSpeakerBits = 0x03;

  std::uint8_t read() const { return value_.load(std::memory_order_relaxed); }
  void write(std::uint8_t value) { value_.store(value, std::memory_order_relaxed); }
  bool speakerEnabled() const { return (read() & kSpeakerBits) == kSpeakerBits; }

 private:
  // Bits 2..7 as a PC leaves them after boot: parity and channel checks off.
  std::atomic<std::uint8_t> value_{0x0C};
};

}  // namespace td
