// The window's captures without a window: frames and samples handed in as
// the window's frame sink and the audio thread would, the files read back.
#include "host/capture/capture.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>

#include "fixtures/decode.h"
#include "player/frame_sound.h"
#include "host/media/ffmpeg_encoder.h"

namespace td::capture {
namespace {

namespace fs = std::filesystem;
using test::Probe;
using test::Slurp;

constexpr int kRate = 11000;

// A frame whose pixels show its number.
Frame TestFrame(std::uint64_t n) {
  Frame f;
  f.number = n;
  for (std::size_t i = 0; i < f.pixels.size(); ++i) {
    f.pixels[i] = static_cast<std::uint32_t>((i / Frame::kWidth + n) % 256) * 0x010101u;
  }
  return f;
}

class CaptureTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("td-capture-" + std::to_string(::getpid()) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    settings.pictureFolder = settings.recordingFolder = dir.string();
    settings.videoWidth = 656;
    settings.videoHeight = 498;
    // The encoder linked in: the test has no module beside it.
    settings.makeEncoder = [](std::unique_ptr<media::VideoEncoder>& out) -> HostResult {
      out = std::make_unique<media::FfmpegEncoder>();
      return std::nullopt;
    };
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir);
  }

  // `frames` frames at the window's pace, with mix rate / 70 samples a
  // frame arriving from the "audio thread", numbered on from `next`.
  void RunFrames(Capture& capture, int frames, std::int16_t& next) {
    for (int i = 0; i < frames; ++i) {
      ::usleep(14'268);
      std::vector<std::int16_t> block(157);
      for (auto& s : block) s = next++;
      tap.push(block.data(), block.size());
      capture.frameDone(TestFrame(static_cast<std::uint64_t>(i)));
    }
  }

  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::stringstream s(log.str());
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
  }

  fs::path dir;
  CaptureSettings settings;
  SampleTap tap;
  std::ostringstream log;
};

TEST_F(CaptureTest, ScreenshotAsTheWindowShowsItAndTheScanLines) {
  // Someone else's file of the first number is left alone.
  std::ofstream(dir / "talldrifter-0001.png") << "not ours";
  {
    Capture capture(log, &tap, settings);
    capture.screenshot(TestFrame(3), 1312, 994);
  }
  EXPECT_EQ(Slurp(dir / "talldrifter-0001.png"), "not ours");
  int w = 0, h = 0;
  const auto shown = test::ReadPng(dir / "talldrifter-0002.png", w, h);
  EXPECT_EQ(w, 1312);
  EXPECT_EQ(h, 994);
  // The whole frame, border included, fills it: its first and last rows
  // at the top and the bottom.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], TestFrame(3).pixels[0]);
  EXPECT_EQ(shown[993 * 1312 + 1311], TestFrame(3).pixels.back());
  const auto lines = test::ReadPng(dir / "talldrifter-0002-scanlines.png", w, h);
  EXPECT_EQ(w, Frame::kActiveWidth);
  EXPECT_EQ(h, Frame::kActiveHeight);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], TestFrame(3).active(0, 0));
  EXPECT_EQ(lines[399 * 320 + 319], TestFrame(3).active(319, 399));
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_NE(Lines()[0].find("talldrifter-0002.png (1312 x 994)"), std::string::npos) << log.str();
  EXPECT_NE(Lines()[0].find("talldrifter-0002-scanlines.png"), std::string::npos) << log.str();
}

// The WAV file holds exactly the samples that arrived while it recorded.
TEST_F(CaptureTest, SoundRecordingIsWhatTheDeviceWasGiven) {
  tap.setMixRate(kRate);
  std::int16_t next = 1;
  {
    Capture capture(log, &tap, settings);
    RunFrames(capture, 5, next);  // before: not recorded
    capture.toggleSound();
    const std::int16_t first = next;
    RunFrames(capture, 70, next);
    capture.toggleSound();
    RunFrames(capture, 5, next);  // after: not recorded
    capture.finishAll();
    const fs::path wav = dir / "talldrifter-0001.wav";
    EXPECT_EQ(Probe(wav, "a", "sample_rate,channels"), "11000\n1");
    const std::string pcm = test::DecodedSound(wav);
    ASSERT_EQ(pcm.size(), 2u * 70u * 157u);
    std::vector<std::int16_t> samples(70 * 157);
    std::memcpy(samples.data(), pcm.data(), pcm.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      ASSERT_EQ(samples[i], static_cast<std::int16_t>(first + static_cast<int>(i))) << i;
    }
  }
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u) << log.str();
  EXPECT_NE(lines[0].find("recording the sound to " + (dir / "talldrifter-0001.wav").string()),
            std::string::npos);
  EXPECT_NE(lines[1].find("sound saved: "), std::string::npos);
  EXPECT_NE(lines[1].find("1.0 s at 11000 Hz"), std::string::npos) << lines[1];
}

// A video still recording when the window closes is finished: every frame,
// and as much sound as the frames take.
TEST_F(CaptureTest, VideoRunningAtTheEndIsFinished) {
  tap.setMixRate(kRate);
  std::int16_t next = 1;
  Capture capture(log, &tap, settings);
  capture.toggleVideo();
  ASSERT_TRUE(capture.recordingVideo());
  RunFrames(capture, 90, next);
  capture.finishAll();
  EXPECT_FALSE(capture.recordingVideo());
  const fs::path video = dir / "talldrifter-0001.mkv";
  EXPECT_EQ(Probe(video, "v", "codec_name,width,height"), "ffv1\n656\n498");
  EXPECT_EQ(Probe(video, "v", "nb_read_frames", true), "90");
  EXPECT_EQ(Probe(video, "a", "codec_name,sample_rate"), "flac\n11000");
  EXPECT_EQ(test::DecodedSound(video).size(), 2 * SamplesDue(89, kRate));
  ASSERT_EQ(Lines().size(), 2u) << log.str();
  EXPECT_NE(Lines()[1].find("video saved: " + video.string() + ", 90 frames (1.3 s)"),
            std::string::npos)
      << log.str();
}

TEST_F(CaptureTest, WithoutSoundThereIsNothingToRecordAndTheVideoIsSilent) {
  std::int16_t next = 1;
  Capture capture(log, nullptr, settings);
  capture.toggleSound();
  EXPECT_FALSE(capture.recordingSound());
  capture.toggleVideo();
  RunFrames(capture, 10, next);
  capture.toggleVideo();
  capture.finishAll();
  const fs::path video = dir / "talldrifter-0001.mkv";
  EXPECT_EQ(Probe(video, "v", "nb_read_frames", true), "10");
  EXPECT_EQ(Probe(video, "a", "codec_name"), "");
  ASSERT_EQ(Lines().size(), 3u) << log.str();
  EXPECT_NE(Lines()[0].find("no sound to record"), std::string::npos);
  EXPECT_NE(Lines()[1].find("(no sound)"), std::string::npos);
}

// No encoder to be had (the module missing): one line, no file left, and
// the other captures go on.
TEST_F(CaptureTest, NoEncoderSaysSoAndGoesOn) {
  settings.makeEncoder = [](std::unique_ptr<media::VideoEncoder>&) -> HostResult {
    return HostError{"no libtalldrifter-video.so in /nowhere/", 1};
  };
  Capture capture(log, nullptr, settings);
  capture.toggleVideo();
  EXPECT_FALSE(capture.recordingVideo());
  capture.screenshot(TestFrame(0), 656, 498);
  capture.finishAll();
  ASSERT_EQ(Lines().size(), 2u) << log.str();
  EXPECT_EQ(Lines()[0], "talldrifter: video not recorded: no libtalldrifter-video.so in /nowhere/");
  EXPECT_NE(Lines()[1].find("screenshot "), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "talldrifter-0001.mkv"));
}

// A directory that cannot be written: one line each, no file, and the
// captures after it work again.
TEST_F(CaptureTest, UnwritableDirectorySaysSoAndGoesOn) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  tap.setMixRate(kRate);
  Capture capture(log, &tap, settings);
  capture.screenshot(TestFrame(0), 656, 498);
  capture.toggleSound();
  capture.toggleVideo();
  capture.finishAll();
  fs::permissions(dir, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(dir));
  ASSERT_EQ(Lines().size(), 3u) << log.str();
  for (const std::string& line : Lines()) EXPECT_NE(line.find("Permission denied"), std::string::npos) << line;
}

// A full disk (a small tmpfs, mounted in a mount namespace of a child
// process of our own, and filled up but for 4 KiB): each kind of capture
// says so in one line, leaves no broken file behind, and the program goes
// on; with room again, a capture works.
TEST_F(CaptureTest, FullDiskForEachKindOfCapture) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // In the child only: a mount namespace (with a user namespace when not
    // root), and the small tmpfs on the test's directory.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    int flags = CLONE_NEWNS;
    if (uid != 0) flags |= CLONE_NEWUSER;
    if (::unshare(flags) != 0) ::_exit(77);
    if (uid != 0) {
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
      ::_exit(77);
    }
    const fs::path filler = dir / "filler";
    std::ofstream(filler) << std::string(60 * 1024, 'x');
    tap.setMixRate(kRate);
    std::int16_t next = 1;
    int failures = 0;
    {
      Capture capture(log, &tap, settings);
      capture.screenshot(TestFrame(0), 1312, 994);
      capture.toggleSound();
      RunFrames(capture, 40, next);  // 12 KB of samples: more than there is room for
      capture.finishAll();
      capture.toggleVideo();
      RunFrames(capture, 20, next);
      capture.finishAll();
      for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path() == filler) continue;
        std::fprintf(stderr, "left behind: %s\n", entry.path().c_str());
        ++failures;
      }
      fs::remove(filler);
      capture.screenshot(TestFrame(0), 100, 76);
      capture.finishAll();
    }
    const std::string text = log.str();
    std::fprintf(stderr, "%s", text.c_str());
    // One line for each start and each outcome, in whatever order the
    // worker finished them.
    const auto lines = Lines();
    if (lines.size() != 6) ++failures;
    for (const char* what : {"screenshot not saved: ", "recording the sound to ",
                             "sound recording stopped: ", "recording a video to ",
                             "video not saved: ", "screenshot "}) {
      int found = 0;
      for (const std::string& line : lines) found += line.rfind(std::string("talldrifter: ") + what, 0) == 0;
      if (found == 0) {
        std::fprintf(stderr, "no line: %s\n", what);
        ++failures;
      }
    }
    for (const std::string& line : lines) {
      if ((line.find("stopped") != std::string::npos || line.find("video not") != std::string::npos) &&
          line.find("No space left on device") == std::string::npos) {
        std::fprintf(stderr, "no reason: %s\n", line.c_str());
        ++failures;
      }
    }
    if (!fs::exists(dir / "talldrifter-0004.png")) ++failures;
    ::_exit(failures == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot mount a small tmpfs here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the lines above";
}

}  // namespace
}  // namespace td::capture
