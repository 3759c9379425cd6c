/*
 * Checks the sound given out frame by frame against a second mixer loaded and started the same
 * way. A frame must bring the running total to what SamplesDue says, and its samples must equal
 * what the twin yields when asked for just that many. Because the twin advances only by the
 * amounts received, the two stay in step over all 300 frames, with or without a rate conversion
 * between.
 */
#include "host/web/frame_audio.h"

#include <gtest/gtest.h>

#include "host_player/mod_builder.h"
#include "fixtures/temp_dir.h"

namespace td::web {
namespace {

constexpr std::array<std::uint8_t, 4> kFull{255, 255, 255, 255};

// A playing mixer of the test module at `rate`.
std::unique_ptr<ModuleMixer> Playing(const test::TempDir& dir, int rate) {
  const std::string path = dir.file("ZEPSND.MOD");
  test::WriteFile(path, test::PlainNote().bytes());
  auto mixer = std::make_unique<ModuleMixer>();
  EXPECT_EQ(mixer->load(path, false), 0);
  EXPECT_EQ(mixer->start(rate, DeviceSound::EightBit, kFull, true, nullptr), 0);
  return mixer;
}

TEST(FrameAudio, NothingWhileNothingPlays) {
  FrameAudio audio(48000);
  EXPECT_TRUE(audio.frame(nullptr).empty());
}

TEST(FrameAudio, EachFrameTakesTheSamplesDueByItsEnd) {
  for (const int rate : {5000, 11000, 14000}) {
    test::TempDir dir;
    auto mixer = Playing(dir, rate);
    auto plain = Playing(dir, rate);
    // An output rate of 0 leaves the mixer's own rate in force: counts follow `rate` and the
    // samples match the twin unconverted.
    FrameAudio audio(0);
    std::uint64_t total = 0;
    for (std::uint64_t n = 0; n < 300; ++n) {
      const std::vector<std::int16_t> got = audio.frame(mixer.get());
      ASSERT_EQ(total + got.size(), SamplesDue(n, static_cast<std::uint64_t>(rate))) << rate;
      total += got.size();
      std::vector<std::int16_t> want(got.size());
      plain->mix(want.data(), want.size());
      ASSERT_EQ(got, want) << "rate " << rate << ", frame " << n;
    }
  }
}

TEST(FrameAudio, AnotherOutputRateIsTheHoldsConversion) {
  test::TempDir dir;
  auto mixer = Playing(dir, 11000);
  auto plain = Playing(dir, 11000);
  FrameAudio audio(48000);
  // Lives across the loop, as does the mixer it draws from, so the conversion runs on from frame
  // to frame.
  ZeroOrderHold hold(11000, 48000, 48000);
  std::uint64_t total = 0;
  for (std::uint64_t n = 0; n < 300; ++n) {
    const std::vector<std::int16_t> got = audio.frame(mixer.get());
    ASSERT_EQ(total + got.size(), SamplesDue(n, 48000));
    total += got.size();
    std::vector<std::int16_t> want(got.size());
    hold.convert(want.data(), want.size(),
                 [&](std::int16_t* into, std::size_t count) { plain->mix(into, count); });
    ASSERT_EQ(got, want) << "frame " << n;
  }
}

}  // namespace
}  // namespace td::web
