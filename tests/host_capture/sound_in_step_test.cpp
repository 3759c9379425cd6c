#include "host/capture/sound_in_step.h"

#include <gtest/gtest.h>

#include <numeric>

#include "player/frame_sound.h"

namespace td::capture {
namespace {

constexpr int kRate = 11000;

// Arrivals in device-sized blocks of `block` samples, numbered 1, 2, 3,
// ... so that order and loss show. A device `ahead` takes each block as
// its buffer starts, before the frames that show it, as SDL's callback
// does; otherwise once the block is due.
struct Device {
  int block;
  double perFrame;  // samples the device takes per frame
  bool ahead = false;
  double owed = 0;
  std::int64_t arrived = 0;  // the number of the newest sample
  std::int16_t next() { return static_cast<std::int16_t>(++arrived); }
  std::vector<std::int16_t> arrivals() {
    std::vector<std::int16_t> out;
    owed += perFrame;
    while (ahead ? owed > 0 : owed >= block) {
      for (int i = 0; i < block; ++i) out.push_back(next());
      owed -= block;
    }
    return out;
  }
};

const double kShare = kRate / (25'175'000.0 / 359'200);

// After the lag's silence, every sample that arrived, in order, none lost
// or repeated, whatever the device's buffer: the device's clock is the
// frames' clock here. 470 samples: a buffer of 2048 frames at 48 kHz.
TEST(SoundInStep, EveryFrameGetsExactlyItsShare) {
  const struct {
    int block;
    bool ahead;
  } cases[] = {{64, false}, {64, true}, {470, false}, {470, true}, {1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.block << (c.ahead ? " ahead" : " when due"));
    SoundInStep step(kRate, static_cast<std::size_t>(c.block));
    Device device{c.block, kShare, c.ahead};
    std::vector<std::int16_t> track, share;
    for (std::uint64_t n = 0; n < 2000; ++n) {
      step.frame(device.arrivals(), share);
      track.insert(track.end(), share.begin(), share.end());
      ASSERT_EQ(track.size(), SamplesDue(n, kRate)) << n;
    }
    const std::size_t lag = step.lag();
    EXPECT_EQ(lag, kRate * SoundInStep::kLagMs / 1000 + 2 * static_cast<std::size_t>(c.block));
    for (std::size_t i = 0; i < lag; ++i) ASSERT_EQ(track[i], 0) << i;
    for (std::size_t i = lag; i < track.size(); ++i) {
      ASSERT_EQ(track[i], static_cast<std::int16_t>(i - lag + 1)) << i;
    }
    EXPECT_EQ(step.slipped(), 0u);
  }
}

// A device clock 0.5 % off either way, or a program that stalled for a
// second: the track keeps its length per frame and stays within a few
// tens of milliseconds of what arrived.
TEST(SoundInStep, DriftAndStallsAreTakenUpBySlips) {
  const struct {
    const char* name;
    double speed;
    int stallAt;
  } cases[] = {{"fast device", 1.005, -1}, {"slow device", 0.995, -1}, {"stall", 1.0, 500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SoundInStep step(kRate, 64);
    Device device{64, kShare * c.speed};
    std::vector<std::int16_t> share;
    std::uint64_t given = 0;
    std::int64_t lastSeen = 0;
    for (std::uint64_t n = 0; n < 3000; ++n) {
      std::vector<std::int16_t> arrived = device.arrivals();
      if (static_cast<int>(n) == c.stallAt) {
        // The frame took a second: a second of samples came meanwhile.
        for (int i = 0; i < kRate; ++i) arrived.push_back(device.next());
      }
      step.frame(arrived, share);
      given += share.size();
      ASSERT_EQ(given, SamplesDue(n, kRate));
      for (std::int16_t s : share) {
        if (s == 0 && lastSeen == 0) continue;  // the lag's silence
        // The sample's number, unwrapped from 16 bits near the last one:
        // never back in time by more than the one repeated sample.
        const std::int64_t number =
            lastSeen + static_cast<std::int16_t>(static_cast<std::uint16_t>(s - lastSeen));
        ASSERT_GE(number, lastSeen - 1);
        lastSeen = std::max(lastSeen, number);
      }
      // Behind what arrived by no more than twice the lag and a block.
      const std::int64_t behind = device.arrived - lastSeen;
      if (n > 10) {
        ASSERT_LE(behind, static_cast<std::int64_t>(2 * step.lag()) + 64) << n;
      }
    }
    EXPECT_GT(step.slipped(), 0u);
  }
}

TEST(SoundInStep, NothingArrivingHoldsTheLastSample) {
  SoundInStep step(kRate, 64);
  std::vector<std::int16_t> share;
  const std::vector<std::int16_t> once(1000, 7);
  step.frame(once, share);
  for (int n = 1; n < 100; ++n) step.frame({}, share);
  ASSERT_FALSE(share.empty());
  for (std::int16_t s : share) EXPECT_EQ(s, 7);
}

}  // namespace
}  // namespace td::capture
