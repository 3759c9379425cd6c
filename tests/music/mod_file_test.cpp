/*
 * Pins down the bytes WriteMod produces for a module, and the input it must refuse. Nearly all
 * tests start from the same tiny valid module, change a field or two, and then look at fixed
 * offsets, the total size or the exception. Two tests also pass the result to the player's
 * RequiredModuleBytes, so that writer and player agree on how long a file has to be. The period
 * table is checked separately, in both directions.
 */
#include "mod_file.h"

#include "player/module_mixer.h"

#include <gtest/gtest.h>

namespace td::music {
namespace {

using td::mod::kHeaderBytes;
using td::mod::kPatternBytes;

// A one-pattern module with one looped sample and one note.
Module Tiny() {
  // The loop covers bytes 2 to 7 and ends exactly at the sample's end. Changing these numbers
  // shifts the offsets and sizes the tests expect, and can make a rejection case fail for a
  // different reason than the one it names.
  Module m;
  m.title = "tiny";
  m.samples[0].name = "beep";
  m.samples[0].data = {1, -1, 2, -2, 3, -3, 4, -4};
  m.samples[0].volume = 40;
  m.samples[0].finetune = -1;
  m.samples[0].loopStart = 2;
  m.samples[0].loopLength = 6;
  m.orders = {0};
  m.patterns.resize(1);
  return m;
}

TEST(ModFile, HeaderLayout) {
  Module m = Tiny();
  m.orders = {0, 0, 0};
  const std::vector<std::uint8_t> f = WriteMod(m);
  // Three orders naming pattern 0 still store it once; the 8 is the sample's data.
  ASSERT_EQ(f.size(), kHeaderBytes + kPatternBytes + 8);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "tiny");
  EXPECT_EQ(f[4], 0);
  // Sample 1: name, length 4 words, finetune -1 as 0xF, volume, loop 1+3 words.
  EXPECT_EQ(std::string(f.begin() + 20, f.begin() + 24), "beep");
  // Sample headers are 30 bytes each from offset 20, with the name in the first 22. Lengths are
  // big-endian counts of two-byte words, so 8 bytes are stored as 0, 4.
  EXPECT_EQ(f[42], 0);
  EXPECT_EQ(f[43], 4);
  EXPECT_EQ(f[44], 0x0F);
  EXPECT_EQ(f[45], 40);
  EXPECT_EQ(f[47], 1);
  EXPECT_EQ(f[49], 3);
  // An empty slot has length 0 and the loop length 1 word meaning no loop.
  EXPECT_EQ(f[50 + 22], 0);
  EXPECT_EQ(f[50 + 23], 0);
  EXPECT_EQ(f[50 + 29], 1);
  EXPECT_EQ(f[950], 3);  // song length
  EXPECT_EQ(f[951], 0);  // restart
  EXPECT_EQ(std::string(f.begin() + 1080, f.begin() + 1084), "M.K.");
  EXPECT_EQ(static_cast<std::int8_t>(f[kHeaderBytes + kPatternBytes + 1]), -1);
}

TEST(ModFile, CellEncoding) {
  Module m = Tiny();
  m.samples[17].data = {0, 0};
  // Sample 18 (0x12) splits across the high nibbles; C-1 = period 856 = 0x358.
  m.patterns[0][5][2] = Cell{1, 0x12, 0xA, 0x0F};
  m.patterns[0][6][3] = Cell{36, 1, 0x3, 0x20};  // B-3 = 113
  const std::vector<std::uint8_t> f = WriteMod(m);
  // Row 5, channel 2, with four channels of four bytes each: 22 cells, so 88 bytes into the
  // pattern.
  const std::size_t at = kHeaderBytes + (5 * 4 + 2) * 4;
  // The sample's high nibble 1 sits above the period's top digit 3; two bytes on, its low nibble 2
  // sits above effect 0xA.
  EXPECT_EQ(f[at], 0x13);
  EXPECT_EQ(f[at + 1], 0x58);
  EXPECT_EQ(f[at + 2], 0x2A);
  EXPECT_EQ(f[at + 3], 0x0F);
  const std::size_t at2 = kHeaderBytes + (6 * 4 + 3) * 4;
  EXPECT_EQ(f[at2], 0x00);
  EXPECT_EQ(f[at2 + 1], 113);
  EXPECT_EQ(f[at2 + 2], 0x13);
  EXPECT_EQ(f[at2 + 3], 0x20);
}

TEST(ModFile, PeriodsRoundTrip) {
  EXPECT_EQ(NotePeriod(1), 856);
  EXPECT_EQ(NotePeriod(13), 428);
  EXPECT_EQ(NotePeriod(36), 113);
  for (int n = 1; n <= 36; ++n) EXPECT_EQ(PeriodNote(NotePeriod(n)), n);
  // A period that belongs to no note gives 0, the number of an empty cell's note, while an
  // impossible note number throws.
  EXPECT_EQ(PeriodNote(500), 0);
  EXPECT_THROW(NotePeriod(0), ModError);
  EXPECT_THROW(NotePeriod(37), ModError);
}

TEST(ModFile, StoresPatternsUpToTheHighestOrdered) {
  Module m = Tiny();
  m.patterns.resize(3);
  // Pattern 1 is never played but must be written, since patterns are found by position; the
  // highest order, 2, makes three.
  m.orders = {2, 0};
  const std::vector<std::uint8_t> f = WriteMod(m);
  EXPECT_EQ(f.size(), kHeaderBytes + 3 * kPatternBytes + 8);
  EXPECT_EQ(td::RequiredModuleBytes(f.data()), f.size());  // the player's length check
}

TEST(ModFile, PlayersLengthCheckSeesTruncation) {
  const std::vector<std::uint8_t> f = WriteMod(Tiny());
  std::vector<std::uint8_t> cut(f.begin(), f.end() - 1);
  // The function gets no length, so it can only work from the header and orders, which the cut
  // leaves whole.
  EXPECT_GT(td::RequiredModuleBytes(cut.data()), cut.size());
}

TEST(ModFile, RejectsWhatTheFormatCannotHold) {
  struct Case {
    const char* what;
    void (*spoil)(Module&);
  };
  // Each case should break one rule only. The odd length case also drops the loop, a loop start of
  // 1 still ends inside the data (1 + 6 = 7), and a loop length of 8 runs to byte 10 of 8.
  const Case cases[] = {
      {"long title", [](Module& m) { m.title = std::string(21, 'x'); }},
      {"long name", [](Module& m) { m.samples[0].name = std::string(23, 'x'); }},
      {"odd length", [](Module& m) { m.samples[0].data.push_back(0); m.samples[0].loopLength = 0; }},
      {"odd loop", [](Module& m) { m.samples[0].loopStart = 1; }},
      {"loop past end", [](Module& m) { m.samples[0].loopLength = 8; }},
      {"volume", [](Module& m) { m.samples[0].volume = 65; }},
      {"finetune", [](Module& m) { m.samples[0].finetune = 8; }},
      {"no orders", [](Module& m) { m.orders.clear(); }},
      {"missing pattern", [](Module& m) { m.orders = {1}; }},
      {"note", [](Module& m) { m.patterns[0][0][0].note = 37; }},
      {"sample number", [](Module& m) { m.patterns[0][0][0].sample = 32; }},
      {"sample too long", [](Module& m) { m.samples[1].data.assign(kMaxSampleBytes + 2, 0); }},
  };
  for (const Case& c : cases) {
    // A fresh module each time, so no spoiled field carries over into the next case.
    Module m = Tiny();
    c.spoil(m);
    EXPECT_THROW(WriteMod(m), ModError) << c.what;
  }
}

}  // namespace
}  // namespace td::music
