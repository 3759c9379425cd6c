/*
 * Checks a module's way from file to sound: which files load, how many bytes a header calls for,
 * what is changed before libxmp sees the module, and what the mixer then plays. Most sound tests
 * build a module with ModBuilder and pass it to Render, which writes it to a temporary file, then
 * loads, starts and mixes it with a fresh mixer. Results are judged by loudness over a stretch of
 * samples, or by equality of two renderings. The last test covers ZeroOrderHold alone, with a
 * counter as its source so that each output value names the source sample it came from.
 */
#include "player/module_mixer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "player/zero_order_hold.h"
#include "mod_builder.h"

namespace td {
namespace {

using test::Cell;
using test::ModBuilder;
using test::TempDir;
using test::WriteFile;

// Factor 255 on all four channels, which ChannelVolume turns into 100.
constexpr std::array<std::uint8_t, 4> kFull{255, 255, 255, 255};

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// One thing that may lie at the module's path, and the status load() must give for it: 0 for a
// module it accepts, 1 for a refusal.
struct FileCase {
  // Also becomes the test's name, so only letters, digits and underscores will do.
  const char* what;
  // Makes the file (or whatever lies at the path) in the directory.
  void (*make)(const std::string& path);
  std::int16_t status;
};

// PlainNote is 2172 bytes long, so the cuts at 1083 and at 1084 + 1024 + 63 are each a single byte
// short of the header's end and of the sample's end.
const FileCase kFiles[] = {
    {"valid", [](const std::string& p) { WriteFile(p, test::PlainNote().bytes()); }, 0},
    {"longer_than_needed",
     [](const std::string& p) {
       auto b = test::PlainNote().bytes();
       b.resize(b.size() + 5000, 0xEE);
       WriteFile(p, b);
     },
     0},
    {"garbage_tag",
     [](const std::string& p) { WriteFile(p, test::PlainNote().tag("\x01zq~").bytes()); }, 0},
    {"cut_in_the_header",
     [](const std::string& p) { WriteFile(p, Cut(test::PlainNote().bytes(), 1083)); }, 1},
    {"cut_in_the_patterns",
     [](const std::string& p) { WriteFile(p, Cut(test::PlainNote().bytes(), 1084 + 1000)); }, 1},
    // Pattern 3 in an order entry beyond the song length still counts.
    {"cut_before_a_pattern_of_the_order_table",
     [](const std::string& p) {
       // Entry 3 calls for four patterns, 0 to 3, but only three are written. The rule wants 1084
       // + 4 * 1024 + 64 = 5244 bytes and the file has 4220.
       WriteFile(p, test::PlainNote().orderEntry(100, 3).ensurePatterns(3).bytes());
     },
     1},
    {"cut_in_the_samples",
     [](const std::string& p) { WriteFile(p, Cut(test::PlainNote().bytes(), 1084 + 1024 + 63)); },
     1},
    {"missing", [](const std::string&) {}, 1},
    {"directory", [](const std::string& p) { mkdir(p.c_str(), 0755); }, 1},
    {"fifo", [](const std::string& p) { mkfifo(p.c_str(), 0644); }, 1},
    {"empty", [](const std::string& p) { WriteFile(p, {}); }, 1},
};

class FileStatus : public testing::TestWithParam<FileCase> {};

// The fifo has no writer, so a loader that simply opened it for reading would block here and hang
// the test instead of failing it.
TEST_P(FileStatus, LoadGivesTheStatusOfTheFile) {
  TempDir dir;
  const std::string path = dir.file("ZEPSND.MOD");
  GetParam().make(path);
  ModuleMixer mixer;
  EXPECT_EQ(mixer.load(path, false), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Files, FileStatus, testing::ValuesIn(kFiles),
                         [](const auto& param) { return std::string(param.param.what); });

// /dev/zero yields as many bytes as are asked for, and a header of zeros asks for little, so a
// length check alone would let it through.
TEST(ModuleFile, DeviceFilesAreRefusedWithoutReading) {
  ModuleMixer mixer;
  EXPECT_EQ(mixer.load("/dev/zero", false), 1);
  EXPECT_EQ(mixer.load("/dev/null", false), 1);
}

// The highest entry counts, not the number of entries: 4 means five patterns although only three
// are listed. The samples add 10 + 7 words of two bytes, 6238 bytes in all. The builder made no
// pattern data, so the answer comes from the header alone.
TEST(ModuleFile, RequiredBytesCountHighestOrderEntryAndSampleLengths) {
  auto b = ModBuilder().sample(1, 10).sample(2, 7).order({0, 4, 2}).bytes();
  EXPECT_EQ(RequiredModuleBytes(b.data()), 1084u + 5 * 1024 + 2 * 17);
}

// With every byte 0xFF, all 31 samples have 65535 words and the highest pattern is 255, which
// gives 4326398 bytes. A lower kMaxModuleBytes would shut out modules that a header can validly
// describe.
TEST(ModuleFile, TheLargestModuleAHeaderDescribesIsWithinTheLimit) {
  std::vector<std::uint8_t> header(1084, 0xFF);  // order entries name pattern 255
  const std::size_t largest = 1084 + 256 * 1024 + 31 * 2 * 65535;
  EXPECT_EQ(RequiredModuleBytes(header.data()), largest);
  EXPECT_LE(largest, mod::kMaxModuleBytes);
}

TEST(ModuleFile, AHugeFileIsReadNoFurtherThanItsModuleNeeds) {
  TempDir dir;
  const std::string path = dir.file("ZEPSND.MOD");
  const auto module = test::PlainNote().bytes();
  WriteFile(path, module);
  // A sparse 4 GiB tail: reading it all would take long and a lot of memory.
  ASSERT_EQ(truncate(path.c_str(), std::int64_t{4} << 30), 0);
  // The image must equal the 2172 bytes written first, with nothing of the tail kept.
  const ModuleImage image = ReadModuleFile(path);
  EXPECT_EQ(image.status, 0);
  EXPECT_EQ(image.bytes, module);
}

// PrepareForLoading changes the image in place, so each setting gets its own copy of the same
// module. The two slide cells must lose their effect; the set-volume and the combined slide cell
// look similar and must come through whole.
TEST(Prepare, SetsTheTagAndRestartAndClearsOnlyVolumeSlides) {
  auto b = ModBuilder()
               .sample(1, 8)
               .order({0, 1})
               .cell(0, 0, 0, {1, 428, 0xA, 0x0F})
               .cell(0, 5, 3, {17, 300, 0xA, 0xF0})
               .cell(1, 63, 2, {0, 0, 0xC, 0x20})    // set volume stays
               .cell(1, 10, 1, {2, 214, 0x5, 0x12})  // slide with porta stays
               .bytes();
  auto kept = b;
  PrepareForLoading(kept, false);
  EXPECT_EQ(std::string(kept.begin() + 1080, kept.begin() + 1084), "M!K!");
  EXPECT_EQ(kept[951], 0);
  // Without skipping, everything after the header stays byte for byte, the slides included.
  EXPECT_TRUE(std::equal(kept.begin() + 1084, kept.end(), b.begin() + 1084));

  auto skipped = b;
  PrepareForLoading(skipped, true);
  // Offsets are worked out by hand here, independently of mod::CellAt. Row 5, channel 3 of pattern
  // 0 is at 1084 + 80 + 12 = 1176.
  const auto cellAt = [](int pattern, int row, int channel) {
    return 1084u + static_cast<std::size_t>(pattern * 1024 + row * 16 + channel * 4);
  };
  // Sample numbers and periods stay; effect and parameter go.
  EXPECT_EQ(skipped[cellAt(0, 0, 0) + 2], 0x10);
  EXPECT_EQ(skipped[cellAt(0, 0, 0) + 3], 0);
  // Sample 17 is 0x11 and period 300 is 0x12C. The first byte joins the sample's high nibble 1 to
  // the period's top digit 1, and the third holds the sample's low nibble 1 above the effect, now
  // 0.
  EXPECT_EQ(skipped[cellAt(0, 5, 3) + 0], 0x11);
  EXPECT_EQ(skipped[cellAt(0, 5, 3) + 2], 0x10);
  EXPECT_EQ(skipped[cellAt(0, 5, 3) + 3], 0);
  EXPECT_EQ(skipped[cellAt(1, 63, 2) + 2], 0x0C);
  // Low nibble 2 of the sample number, then effect 5.
  EXPECT_EQ(skipped[cellAt(1, 10, 1) + 2], 0x25);
  EXPECT_EQ(skipped[cellAt(1, 10, 1) + 3], 0x12);
}

// Values the length rule lets through but libxmp refuses: each module
// loads, the value is mended in the copy handed to libxmp, and it plays as
// the module with the mended value does.
struct MendCase {
  const char* what;
  ModBuilder module;
  // An offset into the whole file image. For a cell it is the cell's first byte.
  std::size_t at;  // the byte that is mended
  std::uint8_t mended;
};

// Finetune keeps its low nibble, volume is held to 64, and a sample number above 31 becomes 0. In
// sample_32_in_a_cell the first byte still ends as 0x01, because that digit belongs to period 428,
// 0x1AC.
const MendCase kMends[] = {
    {"finetune_above_15", test::PlainNote().sampleByte(1, mod::kSampleFinetuneAt, 0x10),
     mod::SampleRecordAt(0) + mod::kSampleFinetuneAt, 0x00},
    {"finetune_byte_FF", test::PlainNote().sampleByte(1, mod::kSampleFinetuneAt, 0xFF),
     mod::SampleRecordAt(0) + mod::kSampleFinetuneAt, 0x0F},
    {"volume_65_in_an_unused_sample", test::PlainNote().sampleByte(9, mod::kSampleVolumeAt, 65),
     mod::SampleRecordAt(8) + mod::kSampleVolumeAt, 64},
    {"volume_255_in_the_playing_sample", test::PlainNote().sampleByte(1, mod::kSampleVolumeAt, 255),
     mod::SampleRecordAt(0) + mod::kSampleVolumeAt, 64},
    // The sample number's high nibble is in the cell's first byte.
    {"sample_32_in_a_cell", test::PlainNote().cell(0, 0, 1, {32, 428, 0, 0}), mod::CellAt(0, 0, 1),
     0x01},
    {"sample_255_in_a_cell", test::PlainNote().cell(0, 7, 3, {255, 0, 0xC, 0x20}),
     mod::CellAt(0, 7, 3), 0x00},
};

class Mended : public testing::TestWithParam<MendCase> {};

// Declared early because the Mended tests call it. The default for `volumes` stands here, so the
// definition below must not repeat it.
std::vector<std::int16_t> Render(const std::vector<std::uint8_t>& module, bool skip, DeviceSound sound,
                                 std::size_t count, std::array<std::uint8_t, 4> volumes = kFull);

// Compares twice: first the prepared bytes with a copy mended by hand, then the sound of the
// faulty module with that of the mended one.
TEST_P(Mended, PlaysWhatTheLengthRuleAccepts) {
  const MendCase& c = GetParam();
  auto image = c.module.bytes();
  PrepareForLoading(image, false);
  auto mended = c.module.bytes();
  mended[c.at] = c.mended;
  // Header cases must skip this, or the mask would damage an unrelated byte two places on.
  if (c.at >= 1084) mended[c.at + 2] &= 0x0F;  // the sample number's low nibble
  // `mended` keeps its own tag and restart byte, since Render loads it like a file; only
  // `expected` gets what PrepareForLoading also sets.
  auto expected = mended;
  std::copy_n("M!K!", 4, expected.begin() + 1080);
  expected[951] = 0;
  EXPECT_EQ(image, expected);

  const auto out = Render(c.module.bytes(), false, DeviceSound::EightBit, 4000);
  // Two silent renderings would be equal too, so there must be sound first.
  EXPECT_GT(test::Rms(out, 0, 4000), 1000.0);
  EXPECT_EQ(out, Render(mended, false, DeviceSound::EightBit, 4000));
}

INSTANTIATE_TEST_SUITE_P(Modules, Mended, testing::ValuesIn(kMends),
                         [](const auto& param) { return std::string(param.param.what); });

// Each call carries on where the last one stopped, so repeated calls walk through the song.
std::vector<std::int16_t> Mix(ModuleMixer& mixer, std::size_t count) {
  std::vector<std::int16_t> out(count);
  mixer.mix(out.data(), out.size());
  return out;
}

// Everything is new on each call, so two renderings share no state. The port is declared before
// the mixer and so outlives it, as the mixer is given its address.
std::vector<std::int16_t> Render(const std::vector<std::uint8_t>& module, bool skip, DeviceSound sound,
                                 std::size_t count, std::array<std::uint8_t, 4> volumes) {
  TempDir dir;
  const std::string path = dir.file("m.mod");
  WriteFile(path, module);
  SystemControlPort port;
  // Bits 0 and 1 must both be set for the PC speaker to be heard.
  port.write(0x0F);
  ModuleMixer mixer;
  // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
  EXPECT_EQ(mixer.load(path, skip), 0);
  EXPECT_EQ(mixer.start(8000, sound, volumes, true, &port), 0);
  return Mix(mixer, count);
}

std::vector<std::int16_t> Render(const ModBuilder& module, bool skip, DeviceSound sound,
                                 std::size_t count, std::array<std::uint8_t, 4> volumes = kFull) {
  return Render(module.bytes(), skip, sound, count, volumes);
}

// Pattern 0 lasts 64 rows of 6 ticks at 50 ticks per second: 7.68 s.
constexpr std::size_t kPatternSamples = 8000 * 768 / 100;

// A row lasts 960 samples, so `late` = 30720 is the start of row 32, long after the slide has run
// out.
TEST(Mixing, SkipVolumeSlidesKeepsTheNoteAtItsVolume) {
  const auto sliding = Render(test::SlidingNote(), false, DeviceSound::EightBit, kPatternSamples);
  const auto skipped = Render(test::SlidingNote(), true, DeviceSound::EightBit, kPatternSamples);
  const std::size_t late = kPatternSamples / 2;
  // The slide takes the note down to silence within a few rows.
  EXPECT_EQ(test::Rms(sliding, late, kPatternSamples), 0.0);
  EXPECT_GT(test::Rms(skipped, late, kPatternSamples), 1000.0);
  // Loudness in the second half must match that near the start, so the note has not faded even a
  // little.
  EXPECT_NEAR(test::Rms(skipped, late, kPatternSamples), test::Rms(skipped, 100, 1000), 1.0);
}

TEST(Mixing, RepeatsForEverFromTheFirstPosition) {
  // Pattern 0 sounds, pattern 1 is silent: sound after the two means the
  // song went on from position 0, whatever restart position the file gives.
  ModBuilder b = test::PlainNote();
  // Position 1 is the silent pattern. If the file's restart position were followed, the third
  // stretch would be silent and the last check would fail.
  b.restart(1)
      .order({0, 1})
      .ensurePatterns(2)
      .cell(0, 0, 0, {1, 428, 0xC, 0x40})
      .cell(1, 0, 0, {0, 0, 0xC, 0});
  const auto out = Render(b, false, DeviceSound::EightBit, 3 * kPatternSamples);
  EXPECT_GT(test::Rms(out, 100, 1000), 1000.0);
  // Starts 1000 samples into the pattern, to leave the changeover out of the measurement.
  EXPECT_EQ(test::Rms(out, kPatternSamples + 1000, 2 * kPatternSamples), 0.0);
  EXPECT_GT(test::Rms(out, 2 * kPatternSamples + 1000, 2 * kPatternSamples + 2000), 1000.0);
}

// The speaker's samples are multiples of 1024, which leaves 64 steps in the 16-bit range; the
// 8-bit device's are multiples of 256, which leaves 256. Zero passes both checks, hence the
// loudness check after them.
TEST(Mixing, DevicesHaveTheirLevels) {
  const auto speaker = Render(test::PlainNote(), false, DeviceSound::PcSpeaker, 4000);
  const auto blaster = Render(test::PlainNote(), false, DeviceSound::EightBit, 4000);
  for (std::int16_t s : speaker) ASSERT_EQ(s % 1024, 0) << s;
  for (std::int16_t s : blaster) ASSERT_EQ(s % 256, 0) << s;
  EXPECT_GT(test::Rms(speaker, 0, 4000), 1000.0);
  // Deterministic: the same module and settings give the same samples.
  EXPECT_EQ(blaster, Render(test::PlainNote(), false, DeviceSound::EightBit, 4000));
}

// The note is on the first channel, so only the first factor matters. Factor 128 becomes volume 50
// against 100 for 255, hence the ratio 0.5; the tolerance leaves room for the coarse 8-bit steps.
TEST(Mixing, ChannelVolumesScaleTheNotes) {
  const auto full = Render(test::PlainNote(), false, DeviceSound::EightBit, 4000);
  const auto half =
      Render(test::PlainNote(), false, DeviceSound::EightBit, 4000, {128, 255, 255, 255});
  const auto none =
      Render(test::PlainNote(), false, DeviceSound::EightBit, 4000, {0, 255, 255, 255});
  EXPECT_NEAR(test::Rms(half, 0, 4000) / test::Rms(full, 0, 4000), 0.5, 0.03);
  EXPECT_EQ(test::Rms(none, 0, 4000), 0.0);
}

// Factor 1 gives 0.39 and rounds to 0, 2 gives 0.78 and rounds to 1, and 255 gives 99.6, so full
// volume reaches 100 although the divisor is 256.
TEST(Mixing, ChannelVolumeIsFactorTimes100Over256Rounded) {
  const std::pair<int, int> cases[] = {{0, 0},    {1, 0},    {2, 1},    {64, 25},
                                       {128, 50}, {254, 99}, {255, 100}};
  for (auto [factor, volume] : cases) {
    EXPECT_EQ(ModuleMixer::ChannelVolume(static_cast<std::uint8_t>(factor)), volume) << factor;
  }
}

// The port is written after start(), so the mixer has to follow it while playing. All four
// stretches together are 8000 samples, well inside the first pattern at 11000 per second, so the
// silence cannot come from the song.
TEST(Mixing, TheSpeakerFallsSilentWhenPort61BitsAreCleared) {
  TempDir dir;
  const std::string path = dir.file("m.mod");
  WriteFile(path, test::PlainNote().bytes());
  SystemControlPort port;
  port.write(0x0F);
  ModuleMixer mixer;
  ASSERT_EQ(mixer.load(path, false), 0);
  ASSERT_EQ(mixer.start(11000, DeviceSound::PcSpeaker, kFull, true, &port), 0);
  EXPECT_GT(test::Rms(Mix(mixer, 2000), 0, 2000), 1000.0);
  // Bit 0 cleared, then bit 1, then both: either one alone is enough to silence it.
  for (std::uint8_t value : std::initializer_list<std::uint8_t>{0x0E, 0x0D, 0x0C}) {
    port.write(value);
    EXPECT_EQ(test::Rms(Mix(mixer, 2000), 0, 2000), 0.0) << int(value);
  }
}

TEST(Mixing, SilenceWhenNothingPlays) {
  ModuleMixer mixer;
  // Filled with 7 beforehand, so the zeros must have been written by mix().
  std::vector<std::int16_t> out(100, 7);
  mixer.mix(out.data(), out.size());
  EXPECT_EQ(out, std::vector<std::int16_t>(100, 0));
}

// Output sample i must show source sample floor(i * from / to). From 11000 to 48000, output 5
// shows source 1 (1.14); from 14000 to 8000, output 2 shows source 3 (3.5) and source 2 is passed
// over.
TEST(ZeroOrderHoldTest, HoldsSourceSampleFloorOfTimeRatio) {
  for (const auto& rates : {std::pair{11000, 48000}, {5000, 44100}, {14000, 14000},
                            {8000, 48000}, {14000, 8000}}) {
    // Named copies, not a structured binding: clang 14 cannot capture one.
    const int from = rates.first, to = rates.second;
    ZeroOrderHold hold(from, to, 3488);
    std::int16_t counter = 0;
    std::vector<std::int16_t> out(5000);
    // Pulled in odd-sized pieces, as SDL's callbacks would.
    std::size_t done = 0;
    // The pieces add up to the 5000 samples of `out`, with an empty one among them and the last as
    // large as the hold was built for.
    for (std::size_t piece : {1u, 511u, 1000u, 0u, 3488u}) {
      int pulls = 0;
      hold.convert(out.data() + done, piece, [&](std::int16_t* into, std::size_t n) {
        ++pulls;
        ASSERT_LE(n, ZeroOrderHold::MaxPull(from, to, 3488));
        for (std::size_t i = 0; i < n; ++i) into[i] = counter++;
      });
      done += piece;
      EXPECT_LE(pulls, 1);
      // Exactly the samples shown so far, none mixed ahead: the recorder
      // counts on a device buffer bringing no more than it shows.
      if (done > 0) {
        // From 11000 to 48000, 512 output samples end on source 117, so 118 have been pulled.
        // Passed-over samples count as pulled too.
        ASSERT_EQ(counter, static_cast<std::int16_t>(std::int64_t(done - 1) * from / to + 1))
            << from << " " << done;
      }
    }
    // Checked over the whole buffer, so a sample lost or repeated where two pieces meet would
    // show.
    for (std::size_t i = 0; i < out.size(); ++i) {
      ASSERT_EQ(out[i], static_cast<std::int16_t>(std::int64_t(i) * from / to)) << from << " " << i;
    }
  }
}

}  // namespace
}  // namespace td
