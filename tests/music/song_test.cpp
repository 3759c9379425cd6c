/*
 * Feeds song text to ParseSong and checks the resulting title, instruments, orders and cells, or
 * the message of the SongError it throws. Most inputs are put together from a shared valid header,
 * a pattern line, one or more handwritten rows and generated empty rows. The last test goes one
 * step further and turns a parsed song into a module with BuildModule, to see which sample slot
 * each instrument lands in.
 */
#include "song.h"

#include <gtest/gtest.h>

#include <string>

namespace td::music {
namespace {

// Gives the rows from `from` to the end of a pattern, so a test can write the first ones itself
// and still have a complete pattern. Row numbers are decimal with two digits.
std::string EmptyRows(int from = 0) {
  std::string out;
  for (int r = from; r < kRows; ++r) {
    out += (r < 10 ? "0" : "") + std::to_string(r) + " | --- .. ... | --- .. ... | --- .. ... | --- .. ...\n";
  }
  return out;
}

const std::string kHead =
    "# a comment\n"
    "title \"test song\"\n"
    "instrument 01 tone \"lead\" wave=pulse cycle=32 top=C-3 volume=40  # trailing comment\n"
    "instrument 1F kick \"kick\" length=0.1\n"
    "order 00 00\n"
    "order 00\n";

TEST(Song, ParsesHeaderAndCells) {
  const std::string text = kHead + "pattern 00\n" +
                           "00 | C-2 01 F06 | C#2 1F ... | --- .. A0F | B-3 01 C40\n" + EmptyRows(1);
  const Song s = ParseSong(text);
  EXPECT_EQ(s.title, "test song");
  ASSERT_EQ(s.instruments.size(), 2u);
  EXPECT_EQ(s.instruments.at(1).name, "lead");
  EXPECT_EQ(s.instruments.at(1).wave, Wave::Pulse);
  EXPECT_EQ(s.instruments.at(1).volume, 40);
  EXPECT_EQ(s.instruments.at(31).kind, RecipeKind::Kick);
  // Both order lines count: the second adds to the first instead of replacing it.
  EXPECT_EQ(s.orders, (std::vector<int>{0, 0, 0}));
  ASSERT_EQ(s.patterns.size(), 1u);
  // Instrument numbers are hexadecimal in the text, so 1F is 31, and dots leave a field at 0.
  EXPECT_EQ(s.patterns[0][0][0], (Cell{13, 1, 0xF, 0x06}));
  EXPECT_EQ(s.patterns[0][0][1], (Cell{14, 31, 0, 0}));
  EXPECT_EQ(s.patterns[0][0][2], (Cell{0, 0, 0xA, 0x0F}));
  EXPECT_EQ(s.patterns[0][0][3], (Cell{36, 1, 0xC, 0x40}));
  EXPECT_EQ(s.patterns[0][1][0], Cell{});
}

// A note is 12 for each octave above the first, plus semitones above C, plus 1: A-2 is 12 + 9 + 1
// = 22. The result 0 means an empty cell and -1 malformed text, so callers must tell them apart.
TEST(Song, NoteNames) {
  EXPECT_EQ(ParseNote("C-1"), 1);
  EXPECT_EQ(ParseNote("A-2"), 22);
  EXPECT_EQ(ParseNote("G#3"), 33);
  EXPECT_EQ(ParseNote("---"), 0);
  for (const char* bad : {"C-4", "C-0", "H-2", "c-2", "C2", "C#22"}) EXPECT_EQ(ParseNote(bad), -1) << bad;
}

TEST(Song, ReportsErrorsWithTheirLine) {
  const std::string row0 = "00 | C-2 01 ... | --- .. ... | --- .. ... | --- .. ...\n";
  struct Case {
    std::string text;
    std::string message;  // part of what() expected
  };
  // The undefined instrument and order 05 cases carry a full pattern, so that missing rows cannot
  // be the error reported instead.
  const Case cases[] = {
      {kHead + "pattern 00\n" + row0, "ends after 1 rows"},
      {kHead + "pattern 01\n", "expected pattern 0"},
      {kHead + "pattern 00\n01 | --- .. ... | --- .. ... | --- .. ... | --- .. ...\n", "line 8: expected row 0"},
      {kHead + "pattern 00\n00 | C-4 01 ... | --- .. ... | --- .. ... | --- .. ...\n", "bad note 'C-4'"},
      {kHead + "pattern 00\n00 | C-2 01 ... | --- .. ... | --- .. ...\n", "four cells"},
      {kHead + "pattern 00\n00 | C-2 01 G0 | --- .. ... | --- .. ... | --- .. ...\n", "bad effect"},
      {kHead + "pattern 00\n00 | C-2 02 ... | --- .. ... | --- .. ... | --- .. ...\n" + EmptyRows(1),
       "instrument 2, which the song does not define"},
      {kHead + "order 05\npattern 00\n" + EmptyRows(), "pattern 5"},
      {"instrument 01 tone \"x\" colour=red\n", "unknown recipe field 'colour'"},
      {"instrument 01 tone \"x\" cycle=3.5\n", "whole number"},
      {"instrument 01 tone \"x\" top=X-2\n", "bad note for top"},
      {"instrument 20 tone \"x\"\n", "slot out of range"},
      {"instrument 01 organ \"x\"\n", "unknown instrument kind"},
      {"instrument 01 tone \"x\nx\n", "unterminated quote"},
      {"title \"this title is far too long\"\n", "longer than 20"},
      {"tempo 125\n", "unknown line 'tempo'"},
      {"order 00\npattern 00\n" + EmptyRows(), "no title"},
  };
  for (const Case& c : cases) {
    try {
      ParseSong(c.text);
      // Reached only when the parser accepts the bad text. An exception of another type passes the
      // handler and fails the test too.
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const SongError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(Song, BuildsSamplesIntoTheirSlots) {
  const Song s = ParseSong(kHead + "pattern 00\n" + EmptyRows());
  const Module m = BuildModule(s);
  // Slots count from 0 and instruments from 1, so 01 is samples[0] and 1F is samples[30]. The tone
  // must loop, the kick must play once, and an undefined instrument leaves its slot empty.
  EXPECT_EQ(m.samples[0].name, "lead");
  EXPECT_EQ(m.samples[0].volume, 40);
  EXPECT_GT(m.samples[0].loopLength, 0u);
  EXPECT_FALSE(m.samples[30].data.empty());
  EXPECT_EQ(m.samples[30].loopLength, 0u);
  EXPECT_TRUE(m.samples[1].data.empty());
  EXPECT_EQ(m.restart, 0);
}

}  // namespace
}  // namespace td::music
