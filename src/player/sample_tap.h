// The samples the player mixed for the audio device, for recording them:
// the audio thread writes each block as it mixes it, the program's thread
// reads them a frame at a time. Neither ever waits for the other (a ring
// of fixed size, one writer and one reader).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace td {

class SampleTap {
 public:
  // 9 seconds at the highest mix rate: the reader takes them 70 times a
  // second, so only a reader stopped for that long loses samples.
  static constexpr std::size_t kCapacity = 1u << 17;

  // The audio output, when it starts and stops pulling: the mix rate of
  // what it pushes, 0 while nothing plays.
  void setMixRate(int rate) { mixRate_.store(rate, std::memory_order_release); }
  int mixRate() const { return mixRate_.load(std::memory_order_acquire); }
  // The audio output, when it starts: the most samples one push brings
  // (what one device buffer shows, at the mix rate). The reader's samples
  // arrive in bursts of up to this many.
  void setBlock(std::size_t samples) { block_.store(samples, std::memory_order_release); }
  std::size_t block() const { return block_.load(std::memory_order_acquire); }

  // The reader: from now on the samples are kept (older ones are dropped);
  // off again with stop().
  void start() {
    tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release);
    dropped_.store(0, std::memory_order_relaxed);
    on_.store(true, std::memory_order_release);
  }
  void stop() { on_.store(false, std::memory_order_release); }

  // The audio thread, after each block mixed; nothing unless started.
  void push(const std::int16_t* samples, std::size_t count) {
    if (!on_.load(std::memory_order_acquire)) return;
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    const std::uint64_t room = kCapacity - (head - tail_.load(std::memory_order_acquire));
    const std::size_t n = count <= room ? count : static_cast<std::size_t>(room);
    for (std::size_t i = 0; i < n; ++i) ring_[(head + i) % kCapacity] = samples[i];
    head_.store(head + n, std::memory_order_release);
    if (n < count) dropped_.fetch_add(count - n, std::memory_order_relaxed);
  }

  // The reader: appends every sample pushed since the last call.
  void take(std::vector<std::int16_t>& out) {
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    const std::uint64_t head = head_.load(std::memory_order_acquire);
    for (std::uint64_t i = tail; i < head; ++i) out.push_back(ring_[i % kCapacity]);
    tail_.store(head, std::memory_order_release);
  }
  // Samples lost since start() because the reader fell 9 s behind.
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  std::array<std::int16_t, kCapacity> ring_{};
  std::atomic<std::uint64_t> head_{0};  // written by the audio thread
  std::atomic<std::uint64_t> tail_{0};  // written by the reader
  std::atomic<bool> on_{false};
  std::atomic<int> mixRate_{0};
  std::atomic<std::size_t> block_{0};
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace td
