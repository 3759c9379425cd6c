// The recorder's queues: an encoder far slower than the frames come loses
// none of them (Spill), and a caller that waits (Wait) gets every frame in.
#include "host/media/video_recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "fixtures/decode.h"
#include "host/media/ffmpeg_encoder.h"

namespace td::media {
namespace {

namespace fs = std::filesystem;

// The whole frame in one grey of its own.
Frame Numbered(std::uint64_t n) {
  Frame f;
  f.number = n;
  std::fill(f.pixels.begin(), f.pixels.end(), static_cast<std::uint32_t>(n * 3 % 256) * 0x010101u);
  return f;
}

// The grey of each frame of `video`, from a pixel in the middle.
std::vector<int> Greys(const fs::path& video) {
  const std::string raw = test::Output("ffmpeg -v error -i '" + video.string() +
                                       "' -vf crop=2:2 -f rawvideo -pix_fmt gray -");
  std::vector<int> greys;
  for (std::size_t i = 0; i + 4 <= raw.size(); i += 4) greys.push_back(static_cast<unsigned char>(raw[i]));
  return greys;
}

class VideoRecorderTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("td-recorder-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(VideoRecorderTest, SlowEncoderLosesNothingAndKeepsTheOrder) {
  // 3840 x 2880 encodes at a few frames a second; two frames in memory.
  VideoSettings settings;
  settings.width = 3840;
  settings.height = 2880;
  const fs::path path = dir / "slow.mkv";
  VideoRecorder recorder;
  ASSERT_EQ(recorder.start(std::make_unique<FfmpegEncoder>(), path.string(), settings, 2, VideoRecorder::WhenFull::Spill), std::nullopt);
  // At the window's pace.
  for (std::uint64_t n = 0; n < 40; ++n) {
    EXPECT_TRUE(recorder.add(Numbered(n), {}));
    ::usleep(14'268);
  }
  EXPECT_GT(recorder.mostSpilled(), 10u);  // the backlog went to the disk
  ASSERT_EQ(recorder.finish(), std::nullopt);
  EXPECT_EQ(recorder.framesDropped(), 0u);
  EXPECT_EQ(recorder.framesAdded(), 40u);
  std::vector<int> want;
  for (std::uint64_t n = 0; n < 40; ++n) want.push_back(static_cast<int>(n * 3 % 256));
  EXPECT_EQ(Greys(path), want);
  // Nothing of the spill file is left: it never had a name.
  for (const auto& entry : fs::directory_iterator(dir)) EXPECT_EQ(entry.path(), path);
}

TEST_F(VideoRecorderTest, WaitingCallerGetsEveryFrameIn) {
  VideoSettings settings;
  settings.width = 640;
  settings.height = 480;
  settings.mixRate = 11000;
  const fs::path path = dir / "wait.mkv";
  VideoRecorder recorder;
  ASSERT_EQ(recorder.start(std::make_unique<FfmpegEncoder>(), path.string(), settings, 1, VideoRecorder::WhenFull::Wait), std::nullopt);
  const std::vector<std::int16_t> sound(157, 100);
  for (std::uint64_t n = 0; n < 30; ++n) EXPECT_TRUE(recorder.add(Numbered(n), sound));
  ASSERT_EQ(recorder.finish(), std::nullopt);
  EXPECT_EQ(Greys(path).size(), 30u);
  EXPECT_EQ(test::DecodedSound(path).size(), 2u * 30u * 157u);
}

// The encoder fails (the disk is full): the caller learns it from add()
// and finish() gives the reason.
TEST_F(VideoRecorderTest, FailureStopsTheRecording) {
  fs::create_symlink("/dev/full", dir / "full.mkv");
  VideoRecorder recorder;
  VideoSettings settings;
  ASSERT_EQ(recorder.start(std::make_unique<FfmpegEncoder>(), (dir / "full.mkv").string(), settings, 4, VideoRecorder::WhenFull::Spill),
            std::nullopt);
  // Noise, so that the first frame alone fills FFmpeg's write buffer.
  Frame noise;
  std::uint32_t x = 1;
  for (auto& p : noise.pixels) p = (x = x * 1664525u + 1013904223u) >> 8;
  bool refused = false;
  for (std::uint64_t n = 0; n < 200 && !refused; ++n) {
    refused = !recorder.add(noise, {});
    if (!refused) ::usleep(14'268);
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(recorder.failed());
  const HostResult result = recorder.finish();
  ASSERT_TRUE(result.has_value());
  EXPECT_NE(result->message.find("No space left on device"), std::string::npos) << result->message;
}
}  // namespace
}  // namespace td::media
