// talldrifter-render --video: the files decoded again with FFmpeg's own
// tools (ffprobe, ffmpeg) and checked against the renderer's frames and
// audio.wav of the same run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/decode.h"
#include "player/frame_sound.h"
#include "host/scale/picture_geometry.h"
#include "host/scale/sharp_scale.h"
#include "vga/frame.h"

namespace {

namespace fs = std::filesystem;

using td::test::Output;
using td::test::Probe;
using td::test::ReadPng;
using td::test::Slurp;

// For each frame pixel along an axis, an output pixel of the scaled
// picture that shows it unblended (-1 where there is none).
std::vector<int> ExactOutputs(int source, int target) {
  std::vector<int> at(static_cast<std::size_t>(source), -1);
  const auto taps = td::scale::SharpAxisTaps(source, target);
  for (int j = 0; j < target; ++j) {
    const auto& t = taps[static_cast<std::size_t>(j)];
    if (t.weight == 0 && at[static_cast<std::size_t>(t.index)] < 0) at[static_cast<std::size_t>(t.index)] = j;
  }
  return at;
}

class RenderVideo : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("td-video-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    fs::copy_file(TD_MODULE_PATH, root / "ZEPSND.MOD");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(root);
  }

  int Run(const std::string& args) {
    const std::string command = "cd '" + root.string() + "' && '" TD_RENDER_PATH "' " + args +
                                " >/dev/null 2>'" + (root / "stderr.txt").string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Stderr() { return Slurp(root / "stderr.txt"); }

  // Decoded frame `n` of `video`, as 0x00RRGGBB pixels of w x h.
  std::vector<std::uint32_t> Decoded(const fs::path& video, int n, int w, int h) {
    const fs::path raw = root / ("decoded-" + std::to_string(n) + ".raw");
    Output("ffmpeg -v error -i '" + video.string() + "' -vf 'select=eq(n\\," + std::to_string(n) +
           ")' -vsync 0 -frames:v 1 -f rawvideo -pix_fmt bgr0 -y '" + raw.string() + "'");
    const std::string bytes = Slurp(raw);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (bytes.size() != pixels.size() * 4) return {};
    std::memcpy(pixels.data(), bytes.data(), bytes.size());
    for (auto& p : pixels) p &= 0xFFFFFF;
    return pixels;
  }

  // Compares the decoded picture with the renderer's frame PNG, pixel for
  // pixel where the scaled picture shows a frame pixel unblended. Returns
  // the pixels compared and counts those that differ by more than `slack`
  // in any component.
  int Compare(const std::vector<std::uint32_t>& decoded, int w, int h, const fs::path& png,
              int slack, int& differing) {
    int pw = 0, ph = 0;
    const auto frame = ReadPng(png, pw, ph);
    EXPECT_EQ(pw, td::Frame::kActiveWidth);
    EXPECT_EQ(ph, td::Frame::kActiveHeight);
    const td::scale::Rect fit = td::scale::FitPicture(w, h);
    const auto across = ExactOutputs(td::Frame::kWidth, fit.w);
    const auto down = ExactOutputs(td::Frame::kHeight, fit.h);
    int compared = 0;
    differing = 0;
    for (int y = 0; y < ph; ++y) {
      const int oy = down[static_cast<std::size_t>(y + td::Frame::kBorderTop)];
      if (oy < 0) continue;
      for (int x = 0; x < pw; ++x) {
        const int ox = across[static_cast<std::size_t>(x + td::Frame::kBorderLeft)];
        if (ox < 0) continue;
        const std::uint32_t a = frame[static_cast<std::size_t>(y * pw + x)];
        const std::uint32_t b =
            decoded[static_cast<std::size_t>((fit.y + oy) * w + fit.x + ox)];
        ++compared;
        for (int shift = 0; shift < 24; shift += 8) {
          if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
              slack) {
            ++differing;
            break;
          }
        }
      }
    }
    return compared;
  }

  // The VGA's 70.086 frames per second: as the exact fraction where the
  // container keeps one (MP4), else in its milliseconds (Matroska, WebM)
  // with every frame's time rounded from the exact one, so nothing drifts.
  void ExpectVgaRate(const fs::path& video, int frames, bool exact = false) {
    const std::string rate = Probe(video, "v", "avg_frame_rate");
    if (exact) {
      EXPECT_EQ(rate, "125875/1796");
    } else {
      long num = 0, den = 1;
      ASSERT_EQ(std::sscanf(rate.c_str(), "%ld/%ld", &num, &den), 2) << rate;
      EXPECT_NEAR(static_cast<double>(num) / static_cast<double>(den), 125875.0 / 1796, 1e-3);
    }
    // From the first frame to the last (WebM may start all streams a few
    // milliseconds late, for the Opus encoder's delay).
    const std::string times = Output("ffprobe -v error -select_streams v -show_entries "
                                     "packet=pts_time -of csv=p=0 '" + video.string() +
                                     "' | sort -g | sed -n '1p;$p'");
    double first = 0, last = 0;
    ASSERT_EQ(std::sscanf(times.c_str(), "%lf %lf", &first, &last), 2) << times;
    EXPECT_NEAR(last - first, (frames - 1) * 1796.0 / 125875, exact ? 1e-6 : 0.0005);
  }

  fs::path root;
};

constexpr const char* kScript = "--device h --rate 11000 --keys 2:esc-down,3:esc-up --clock 01:02:03.04";

// The lossless file: every frame, at the exact rate, each pixel as the
// renderer drew it, and the sound exactly the samples of audio.wav.
TEST_F(RenderVideo, MatroskaIsTheRunExactly) {
  ASSERT_EQ(Run(std::string("--out out --png-every 100 --frames 301 --video run.mkv ") + kScript), 0)
      << Stderr();
  const fs::path video = root / "run.mkv";
  EXPECT_EQ(Probe(video, "v", "codec_name,width,height"), "ffv1\n1280\n960");
  EXPECT_EQ(Probe(video, "v", "nb_read_frames", true), "301");
  ExpectVgaRate(video, 301);
  EXPECT_EQ(Probe(video, "a", "codec_name,sample_rate,channels"), "flac\n11000\n1");

  // The sound: the very samples of audio.wav, as many as 301 frames take.
  const std::string pcm = td::test::DecodedSound(video);
  const std::string wav = Slurp(root / "out/audio.wav");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(pcm.size(), 2 * td::SamplesDue(300, 11000));
  EXPECT_TRUE(pcm == wav.substr(44)) << "the sound differs from audio.wav";

  for (int n : {0, 100, 200, 300}) {
    SCOPED_TRACE(n);
    const auto decoded = Decoded(video, n, 1280, 960);
    ASSERT_FALSE(decoded.empty());
    char png[32];
    std::snprintf(png, sizeof png, "out/%06d.png", n);
    int differing = 0;
    const int compared = Compare(decoded, 1280, 960, root / png, 0, differing);
    EXPECT_EQ(compared, td::Frame::kActiveWidth * td::Frame::kActiveHeight);
    EXPECT_EQ(differing, 0);
    // The bars beside the 820:621 picture are black.
    EXPECT_EQ(decoded[480 * 1280 + 0], 0u);
    EXPECT_EQ(decoded[480 * 1280 + 1279], 0u);
  }
}

// 60 frames per second: each frame of the file is the VGA frame on screen
// at its moment, floor(k * 70.086 / 60), none blended.
TEST_F(RenderVideo, SixtyFramesASecondDropFramesEvenly) {
  ASSERT_EQ(Run(std::string("--out out --png-every 1 --frames 141 --video run.mkv --video-fps 60 "
                            "--video-size 656x498 ") + kScript), 0)
      << Stderr();
  const fs::path video = root / "run.mkv";
  EXPECT_EQ(Probe(video, "v", "width,height,avg_frame_rate"), "656\n498\n60/1");
  // k runs while floor(k * 125875 / 107760) < 141.
  const int expected = static_cast<int>((141ll * 107760 + 125875 - 1) / 125875);
  EXPECT_EQ(Probe(video, "v", "nb_read_frames", true), std::to_string(expected));
  for (int k : {1, 6, 7, 8, 100, expected - 1}) {
    SCOPED_TRACE(k);
    const int source = static_cast<int>(k * 125875ll / 107760);
    char png[32];
    std::snprintf(png, sizeof png, "out/%06d.png", source);
    int differing = 0;
    EXPECT_GT(Compare(Decoded(video, k, 656, 498), 656, 498, root / png, 0, differing), 0);
    EXPECT_EQ(differing, 0);
  }
}

// The browser files: H.264 + AAC in MP4 and VP9 + Opus in WebM, the right
// streams and rate, sound as long as the pictures, and the pictures close
// to the frames (4:2:0 colour blurs the edges of colour changes a little).
TEST_F(RenderVideo, BrowserFormatsCarryTheRun) {
  struct Case {
    const char* file;
    const char* video;
    const char* sound;
    bool exactRate;
  };
  for (const Case& c : {Case{"run.mp4", "h264", "aac", true}, Case{"run.webm", "vp9", "opus", false}}) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(Run(std::string("--out out --force --png-every 100 --frames 201 --video ") + c.file + " " +
                  kScript), 0)
        << Stderr();
    const fs::path video = root / c.file;
    EXPECT_EQ(Probe(video, "v", "codec_name,width,height,pix_fmt"),
              std::string(c.video) + "\n1280\n960\nyuv420p");
    EXPECT_EQ(Probe(video, "v", "nb_read_frames", true), "201");
    ExpectVgaRate(video, 201, c.exactRate);
    EXPECT_EQ(Probe(video, "a", "codec_name,sample_rate"), std::string(c.sound) + "\n48000");
    // The decoded sound lasts as long as the 201 frames (2.868 s), within
    // a block of the codec.
    const std::string pcm = td::test::DecodedSound(video);
    const double seconds = static_cast<double>(pcm.size()) / 2 / 48000;
    EXPECT_NEAR(seconds, 201 / (25175000.0 / 359200), 0.025);
    for (int n : {100, 200}) {
      char png[32];
      std::snprintf(png, sizeof png, "out/%06d.png", n);
      int differing = 0;
      const int compared = Compare(Decoded(video, n, 1280, 960), 1280, 960, root / png, 24, differing);
      ASSERT_GT(compared, 0);
      EXPECT_LT(differing, compared / 50) << n;  // under 2 % off by more than 24 of 255
    }
  }
}

// An animated WebP picture for web pages: the frames from --video-from on,
// looping, no sound.
TEST_F(RenderVideo, AnimatedPreview) {
  ASSERT_EQ(Run(std::string("--frames 40 --video-from 20 --video run.webp --video-size 160x120 "
                            "--video-fps 20 ") + kScript), 0)
      << Stderr();
  const std::string webp = Slurp(root / "run.webp");
  ASSERT_GT(webp.size(), 30u);
  EXPECT_EQ(webp.substr(0, 4), "RIFF");
  EXPECT_EQ(webp.substr(8, 4), "WEBP");
  EXPECT_NE(webp.find("ANIM"), std::string::npos);
  // 20 VGA frames at 20 a second: 6 pictures of 50 ms (each ANMF chunk has
  // its duration in the 3 bytes at 20).
  std::size_t frames = 0;
  for (std::size_t at = webp.find("ANMF"); at != std::string::npos; at = webp.find("ANMF", at + 4)) {
    ++frames;
    const auto* d = reinterpret_cast<const unsigned char*>(webp.data() + at + 20);
    EXPECT_EQ(d[0] | d[1] << 8 | d[2] << 16, 50);
  }
  EXPECT_EQ(frames, 6u);
}

// The preview is lossless: its last picture, composed as a browser shows
// the animation, is the lossless Matroska video's picture of the same run
// (a lossy WebP left stale bands where the background's colour drifts).
TEST_F(RenderVideo, PreviewPicturesAreExact) {
  const std::string args =
      std::string(" --frames 40 --video-from 20 --video-size 160x120 --video-fps 20 ") + kScript;
  ASSERT_EQ(Run("--video run.webp" + args), 0) << Stderr();
  ASSERT_EQ(Run("--video run.mkv" + args), 0) << Stderr();
  Output("convert '" + (root / "run.webp").string() + "' -coalesce '" +
         (root / "picture-%d.png").string() + "'");
  int w = 0, h = 0;
  const auto preview = ReadPng(root / "picture-5.png", w, h);
  ASSERT_EQ(w, 160);
  ASSERT_EQ(h, 120);
  EXPECT_TRUE(preview == Decoded(root / "run.mkv", 5, 160, 120));
}

// The same arguments give the same file, byte for byte.
TEST_F(RenderVideo, SameArgumentsSameFile) {
  for (const char* file : {"a.mkv", "a.mp4"}) {
    SCOPED_TRACE(file);
    const std::string ending = fs::path(file).extension().string();
    ASSERT_EQ(Run(std::string("--frames 150 --video one") + ending + " " + kScript), 0) << Stderr();
    ASSERT_EQ(Run(std::string("--frames 150 --video two") + ending + " " + kScript), 0) << Stderr();
    const std::string one = Slurp(root / ("one" + ending));
    ASSERT_GT(one.size(), 10000u);
    EXPECT_TRUE(one == Slurp(root / ("two" + ending)));
  }
}

TEST_F(RenderVideo, BadVideoArgumentsAreUsageErrors) {
  for (const char* args : {"--video run.avi", "--video run", "--video run.mkv --video-from x", "--video run.mkv --video-size 1281x960",
                           "--video run.mkv --video-size 1280", "--video run.mkv --video-size 8x8",
                           "--video run.mkv --video-fps 71", "--video run.mkv --video-fps 0", ""}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Run(args), 2);
    EXPECT_FALSE(Stderr().empty());
  }
}

// A full disk: the run stops with the file's name and the reason, exit 1.
TEST_F(RenderVideo, FullDiskIsReported) {
  fs::create_symlink("/dev/full", root / "full.mkv");
  EXPECT_EQ(Run(std::string("--frames 200 --video full.mkv ") + kScript), 1);
  const std::string err = Stderr();
  EXPECT_NE(err.find("full.mkv"), std::string::npos) << err;
  EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// The progress bar is for a terminal only: drawn in place on one (here a
// pseudo-terminal of script(1)), and nothing of it otherwise.
TEST_F(RenderVideo, ProgressOnlyOnATerminal) {
  ASSERT_EQ(Run(std::string("--frames 100 --video run.mkv ") + kScript), 0);
  EXPECT_EQ(Stderr(), "");
  const std::string shown = Output("cd '" + root.string() + "' && script -qec \"'" TD_RENDER_PATH
                                   "' --frames 300 --video tty.mkv " + kScript + "\" /dev/null");
  EXPECT_NE(shown.find("\r["), std::string::npos) << shown;
  EXPECT_NE(shown.find("/300 frames"), std::string::npos) << shown;
  EXPECT_NE(shown.find("frames/s"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" left"), std::string::npos) << shown;
}

}  // namespace
