// Checks the built ZEPSND.MOD against its song source and through libxmp.
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <sstream>

#include "player/module_mixer.h"
#include "mod_file.h"
#include "render.h"
#include "song.h"

namespace td::music {
namespace {

using td::mod::kHeaderBytes;

// A file that cannot be opened gives an empty vector, not an error; FileIsTheSongCompiledAgain
// therefore checks for emptiness before comparing.
std::vector<std::uint8_t> ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::vector<std::uint8_t>& ModFile() {
  // Read once and shared by the tests as a const reference; a test that needs other bytes works on
  // a copy.
  static const std::vector<std::uint8_t> bytes = ReadBytes(ZEPSND_MOD_PATH);
  return bytes;
}

const Song& SongSource() {
  static const Song song = [] {
    std::ifstream in(ZEPSND_SONG_PATH);
    std::ostringstream text;
    text << in.rdbuf();
    return ParseSong(text.str());
  }();
  return song;
}

// One full pass at the program's usual rate, and two seconds past the loop.
const Render& Pass11k() {
  static const Render r = RenderPass(ModFile(), 11000, 2.0);
  return r;
}

// Takes the bytes by value, so patching the tag leaves the shared ModFile() untouched. The input
// must hold at least 1084 bytes: the tag sits after the title (20), 31 sample headers of 30, two
// single bytes and 128 orders, which is 1080.
std::vector<std::uint8_t> WithTag(std::vector<std::uint8_t> bytes, const char* tag) {
  std::memcpy(&bytes[1080], tag, 4);
  return bytes;
}

TEST(Zepsnd, FileIsTheSongCompiledAgain) {
  ASSERT_FALSE(ModFile().empty()) << ZEPSND_MOD_PATH;
  // Fails when the song or the synthesis changes without the module being built again, and also
  // when a build is not repeatable.
  EXPECT_EQ(WriteMod(BuildModule(SongSource())), ModFile());
}

TEST(Zepsnd, HasExactlyTheLengthItsHeaderRequires) {
  // Must stop the test here on a short file, because the lines below index the header at fixed
  // offsets.
  ASSERT_GE(ModFile().size(), kHeaderBytes);
  EXPECT_EQ(std::string(ModFile().begin() + 1080, ModFile().begin() + 1084), "M.K.");
  EXPECT_EQ(ModFile()[951], 0);  // restart byte
  EXPECT_EQ(td::RequiredModuleBytes(ModFile().data()), ModFile().size());
}

TEST(Zepsnd, LoadsInLibxmpWithItsPatternsSamplesAndOrders) {
  const Song& song = SongSource();
  for (const char* tag : {"M!K!", "M.K."}) {
    // xmp_context is itself a pointer type, so its pointer is stripped for unique_ptr to hold the
    // handle. The deleter frees the context even when an ASSERT leaves the test early.
    std::unique_ptr<std::remove_pointer_t<xmp_context>, void (*)(xmp_context)> ctx(xmp_create_context(),
                                                                                   xmp_free_context);
    std::vector<std::uint8_t> bytes = WithTag(ModFile(), tag);
    ASSERT_EQ(xmp_load_module_from_memory(ctx.get(), bytes.data(), static_cast<long>(bytes.size())), 0) << tag;
    xmp_module_info info;
    xmp_get_module_info(ctx.get(), &info);
    if (std::string(tag) == "M!K!") {
      EXPECT_NE(std::string(info.mod->type).find("Protracker"), std::string::npos);
    }
    EXPECT_EQ(info.mod->chn, 4) << tag;
    EXPECT_EQ(info.mod->pat, static_cast<int>(song.patterns.size())) << tag;
    EXPECT_EQ(info.mod->len, static_cast<int>(song.orders.size())) << tag;
    EXPECT_EQ(info.mod->rst, 0) << tag;
    int withData = 0;
    // A MOD has a fixed table of sample slots, and unused ones have length 0, so only slots with
    // data are compared with the song's instruments.
    for (int i = 0; i < info.mod->smp; ++i) withData += info.mod->xxs[i].len > 0 ? 1 : 0;
    EXPECT_EQ(withData, static_cast<int>(song.instruments.size())) << tag;
    EXPECT_GE(withData, 8) << tag;
    xmp_release_module(ctx.get());
  }
}

TEST(Zepsnd, PlaysEveryPositionThenLoopsBackToTheFirst) {
  const Render& r = Pass11k();
  ASSERT_TRUE(r.looped);
  EXPECT_EQ(r.loopPosition, 0);
  // Positions run 0, 1, ... in order through the pass, with no jump.
  std::vector<int> seen;
  // Collapses runs of the same position: 0, 0, 1, 1, 0 becomes 0, 1, 0. A skipped or repeated
  // order would then show as a difference from the expected list.
  for (int p : r.positions) {
    if (seen.empty() || seen.back() != p) seen.push_back(p);
  }
  std::vector<int> expected;
  for (int i = 0; i < static_cast<int>(SongSource().orders.size()); ++i) expected.push_back(i);
  // The render goes on for two seconds after the loop, so position 0 turns up once more at the
  // end.
  expected.push_back(0);
  EXPECT_EQ(seen, expected);
}

TEST(Zepsnd, PassLastsAtLeastNinetySecondsWithoutSilence) {
  const Render& r = Pass11k();
  const double seconds = static_cast<double>(r.pcm.size()) / r.rate;
  EXPECT_GE(seconds, 92.0);  // 90 s of music and the two seconds past the loop
  // Longest run of 50 ms windows quieter than -50 dBFS RMS.
  const std::size_t window = static_cast<std::size_t>(r.rate / 20);
  int quiet = 0, longest = 0;
  // Windows do not overlap, and a last partial one is dropped. At 11000 Hz each holds 550 samples.
  for (std::size_t at = 0; at + window <= r.pcm.size(); at += window) {
    double sum = 0.0;
    for (std::size_t i = at; i < at + window; ++i) sum += static_cast<double>(r.pcm[i]) * r.pcm[i];
    const double rms = std::sqrt(sum / static_cast<double>(window)) / 32768.0;
    // -50 dBFS is a factor of about 0.00316, or an RMS near 104 in 16-bit units. One louder window
    // sets the run back to 0.
    quiet = rms < std::pow(10.0, -50.0 / 20.0) ? quiet + 1 : 0;
    longest = std::max(longest, quiet);
  }
  EXPECT_LE(longest, 4) << "silence of " << longest * 50 << " ms";
}

TEST(Zepsnd, DoesNotClipAtAnyProgramMixRate) {
  for (int rate : {5000, 11000, 14000}) {
    const Render r = rate == 11000 ? Pass11k() : RenderPass(ModFile(), rate);
    int peak = 0;
    // Widened to int so that -32768 counts as 32768 and fails as clipping. The headroom limit
    // below works out at 29203.
    for (std::int16_t s : r.pcm) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_LT(peak, 32767) << rate << " Hz";
    // Headroom: below -1 dBFS.
    EXPECT_LT(peak, static_cast<int>(32767 * std::pow(10.0, -1.0 / 20.0))) << rate << " Hz";
  }
}

TEST(Zepsnd, KeepsLittleEnergyAboveWhatLowMixRatesCanHold) {
  // Fourth-order Butterworth high-pass at 2.5 kHz over the 11 kHz render.
  const Render& r = Pass11k();
  struct Section {
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // One biquad step. The last two inputs and outputs are kept between calls, so samples must
    // arrive in order and each section needs its own state; the older value is shifted before the
    // newer one overwrites it.
    double Run(double x) {
      const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1, x1 = x, y2 = y1, y1 = y;
      return y;
    }
  };
  auto highPass = [&](double q) {
    // The corner must lie below half the sample rate. At 11000 Hz it does, but at 5000 Hz w would
    // be pi and the filter would collapse.
    const double w = 2.0 * std::numbers::pi * 2500.0 / r.rate, a = std::sin(w) / (2 * q), c = std::cos(w);
    const double a0 = 1 + a;
    return Section{(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - a) / a0};
  };
  // These two Q values make a pair of second-order sections a fourth-order Butterworth. Their
  // product is about 0.707, the usual -3 dB at the corner.
  Section s1 = highPass(0.5412), s2 = highPass(1.3066);
  double high = 0.0, total = 0.0;
  for (std::int16_t v : r.pcm) {
    const double h = s2.Run(s1.Run(v));
    high += h * h;
    total += static_cast<double>(v) * v;
  }
  // One percent of the energy is -20 dB. A silent render would give 0 / 0, and the NaN fails this
  // comparison.
  EXPECT_LT(high / total, 0.01);
}

}  // namespace
}  // namespace td::music
