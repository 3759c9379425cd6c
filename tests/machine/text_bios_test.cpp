// The BIOS teletype and scroll over the bus: what lands in text memory and
// where the cursor (the CRTC's cursor location) ends up.
#include "machine/text_bios.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/text_screen.h"
#include "machine/machine.h"

namespace td {
namespace {

// The cast keeps character codes from 0x80 up positive where plain char is signed.
void Type(Machine& m, const std::string& text) {
  for (const char c : text) bios::Teletype(m, static_cast<std::uint8_t>(c));
}

// `what` also becomes the test's name in the suite, so it must be unique and hold only letters,
// digits and underscores.
struct TeletypeCase {
  const char* what;
  std::string text;
  std::vector<std::string> top;  // the first rows; the rest blank
  bios::CursorPosition cursor;
};

class Teletype : public ::testing::TestWithParam<TeletypeCase> {};

TEST_P(Teletype, WritesAndMovesTheCursorAsTheBiosDoes) {
  const TeletypeCase& c = GetParam();
  Machine m;
  m.vga.enterTextMode();
  Type(m, c.text);
  std::vector<std::string> expected = c.top;
  // Fills up with empty strings, so a blank row must read back as "" and a stray character on a
  // lower row fails the comparison.
  expected.resize(bios::kTextRows);
  EXPECT_EQ(test::TextScreenRows(m.vga), expected);
  EXPECT_EQ(bios::ReadCursor(m), c.cursor);
  // The CRTC counts cells, not bytes, and splits the number over two registers. Row 24, column 3
  // is cell 1923, or 0x783: high register 0x07, low register 0x83.
  const int cell = 80 * c.cursor.row + c.cursor.column;
  EXPECT_EQ(m.vga.crtcRegister(crtc::kCursorLocationHigh), cell >> 8);
  EXPECT_EQ(m.vga.crtcRegister(crtc::kCursorLocationLow), cell & 0xFF);
}

// Half-open range, each line ended. Lines(0, 24) therefore fills rows 0 to 23 and leaves the
// cursor at the start of row 24, with nothing scrolled yet.
std::string Lines(int from, int to) {
  std::string s;
  for (int i = from; i < to; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

// The screen rows that Lines with the same range leaves behind, as long as none has scrolled off.
std::vector<std::string> Rows(int from, int to) {
  std::vector<std::string> rows;
  for (int i = from; i < to; ++i) rows.push_back("line " + std::to_string(i));
  return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Teletype,
    ::testing::Values(
        TeletypeCase{"plain", "abc", {"abc"}, {0, 3}},
        TeletypeCase{"carriage_return_goes_to_column_0", "abc\rX", {"Xbc"}, {0, 1}},
        TeletypeCase{"line_feed_keeps_the_column", "ab\ncd", {"ab", "  cd"}, {1, 4}},
        TeletypeCase{"both_orders_of_the_line_end", "a\r\nb\n\rc", {"a", "b", "c"}, {2, 1}},
        TeletypeCase{"backspace_moves_back_without_erasing", "ab\b\bX\b\b\b", {"Xb"}, {0, 0}},
        TeletypeCase{"bell_writes_nothing", "a\ab", {"ab"}, {0, 2}},
        TeletypeCase{"wraps_after_column_79", std::string(81, 'x'),
                     {std::string(80, 'x'), "x"}, {1, 1}},
        TeletypeCase{"full_screen_ends_on_the_last_line", Lines(0, 24) + "end",
                     [] {
                       auto r = Rows(0, 24);
                       r.push_back("end");
                       return r;
                     }(),
                     {24, 3}},
        TeletypeCase{"line_feed_on_the_last_line_scrolls", Lines(0, 27), Rows(3, 27), {24, 0}},
        TeletypeCase{"wrap_on_the_last_line_scrolls", Lines(0, 24) + std::string(82, 'y'),
                     [] {
                       auto r = Rows(1, 24);
                       r.push_back(std::string(80, 'y'));
                       r.push_back("yy");
                       return r;
                     }(),
                     {24, 2}}),
    [](const auto& param) { return std::string(param.param.what); });

TEST(TextBios, TeletypeKeepsTheCellsAttributeAndScrollingBlanksInGrey) {
  Machine m;
  m.vga.enterTextMode();
  m.writeTextVideo(1, 0x1E);  // cell 0: yellow on blue
  // Each cell is a character byte followed by its attribute byte, so this odd offset is the
  // attribute of the first cell on the last row.
  m.writeTextVideo(2 * 80 * 24 + 1, 0x4F);
  Type(m, "A");
  EXPECT_EQ(m.vga.textMemory(0), 'A');
  EXPECT_EQ(m.vga.textMemory(1), 0x1E);
  bios::ScrollUp(m, 1);
  EXPECT_EQ(m.vga.textMemory(2 * 80 * 23 + 1), 0x4F);  // moved up with its line
  EXPECT_EQ(m.vga.textMemory(2 * 80 * 24), ' ');
  // The row scrolled in gets attribute 0x07, not the 0x4F that stood there before the scroll.
  EXPECT_EQ(m.vga.textMemory(2 * 80 * 24 + 1), 0x07);
  bios::ScrollUp(m, 0);  // 0: the whole screen blank
  for (std::uint32_t i = 0; i < 80 * 25; ++i) {
    ASSERT_EQ(m.vga.textMemory(2 * i), ' ');
    ASSERT_EQ(m.vga.textMemory(2 * i + 1), 0x07);
  }
}

}  // namespace
}  // namespace td
