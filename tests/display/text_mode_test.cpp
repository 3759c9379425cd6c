// The card's text mode: the BIOS mode set, cells drawn from the font in
// their attribute's colours, the ninth dot of the line-drawing characters,
// the cursor and character blink, catch-up drawing of text memory writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "display/display_ops.h"
#include "frame_capture.h"
#include "vga/text_font.h"
#include "vga/vga.h"

namespace td {
namespace {

using test::FrameCapture;

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kGrey = 0xAAAAAA;  // attribute colour 7: DAC entry 7, 42 of 63

void PutCell(Vga& vga, int row, int column, std::uint8_t character, std::uint8_t attribute) {
  const auto at = static_cast<std::uint16_t>(2 * (80 * row + column));
  vga.writeTextVideo(at, character);
  vga.writeTextVideo(static_cast<std::uint16_t>(at + 1), attribute);
}

void PutCursor(Vga& vga, int cell) {
  vga.out(CrtcIndexPort, crtc::kCursorLocationHigh);
  vga.out(vga_port::kCrtcData, static_cast<std::uint8_t>(cell >> 8));
  vga.out(CrtcIndexPort, crtc::kCursorLocationLow);
  vga.out(vga_port::kCrtcData, static_cast<std::uint8_t>(cell & 0xFF));
}

// Dot x (0..8) of scan line y (0..15) of a cell.
std::uint32_t CellDot(const Frame& f, int row, int column, int x, int y) {
  return f.active(column * kGlyphWidth + x, row * kGlyphHeight + y);
}

bool GlyphDot(std::uint8_t character, int x, int y) {
  return ((TextFont[character][static_cast<std::size_t>(y)] >> (kGlyphWidth - 1 - x)) & 1) != 0;
}

class TextModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vga.setFrameSink(&capture);
    vga.enterTextMode();
  }
  const Frame& nextFrame() {
    test::RunToNextFrame(vga, capture);
    return capture.last();
  }

  Vga vga;
  FrameCapture capture;
};

TEST_F(TextModeTest, ModeSetBlanksTheScreenWithTheCursorHome) {
  for (std::uint32_t cell = 0; cell < 80 * 25; ++cell) {
    ASSERT_EQ(vga.textMemory(2 * cell), ' ') << cell;
    ASSERT_EQ(vga.textMemory(2 * cell + 1), 0x07) << cell;
  }
  EXPECT_EQ(vga.crtcRegister(crtc::kCursorLocationHigh), 0);
  EXPECT_EQ(vga.crtcRegister(crtc::kCursorLocationLow), 0);
  // The BIOS's colours: grey, brown, dark grey, white.
  EXPECT_EQ(vga.dacEntry(0x07), (Rgb6{42, 42, 42}));
  EXPECT_EQ(vga.dacEntry(0x14), (Rgb6{42, 21, 0}));
  EXPECT_EQ(vga.dacEntry(0x38), (Rgb6{21, 21, 21}));
  EXPECT_EQ(vga.dacEntry(0x3F), (Rgb6{63, 63, 63}));

  const Frame& f = nextFrame();
  EXPECT_TRUE(f.textMode);
  EXPECT_EQ(f.width, Frame::kTextWidth);
  EXPECT_EQ(f.height, Frame::kHeight);
  EXPECT_EQ(f.number, 0u);
  // Black everywhere but the underline cursor in cell 0, on its scan lines
  // 13 and 14, all nine dots.
  for (int y = 0; y < Frame::kHeight; ++y) {
    for (int x = 0; x < Frame::kTextWidth; ++x) {
      const int ax = x - Frame::kTextBorderLeft, ay = y - Frame::kBorderTop;
      const bool cursor = ax >= 0 && ax < kGlyphWidth && (ay == 13 || ay == 14);
      ASSERT_EQ(f.pixels[static_cast<std::size_t>(y * f.width + x)], cursor ? kGrey : kBlack)
          << "x " << x << " y " << y;
    }
  }
}

struct CellCase {
  const char* what;
  std::uint8_t character;
  std::uint8_t attribute;
  int row, column;
  std::uint32_t foreground, background;
};

class Cells : public TextModeTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(Cells, ShowTheGlyphInTheAttributesColours) {
  const CellCase& c = GetParam();
  PutCursor(vga, 80 * 25 - 1);
  PutCell(vga, c.row, c.column, c.character, c.attribute);
  const Frame& f = nextFrame();
  int lit = 0;
  for (int y = 0; y < kGlyphHeight; ++y) {
    for (int x = 0; x < kGlyphWidth; ++x) {
      const bool on = GlyphDot(c.character, x, y);
      lit += on ? 1 : 0;
      ASSERT_EQ(CellDot(f, c.row, c.column, x, y), on ? c.foreground : c.background)
          << "dot " << x << " line " << y;
    }
  }
  EXPECT_GT(lit, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, Cells,
    ::testing::Values(CellCase{"grey_on_black", 'A', 0x07, 0, 0, kGrey, kBlack},
                      CellCase{"yellow_on_blue", '~', 0x1E, 3, 10, 0xFFFF55, 0x0000AA},
                      CellCase{"black_on_grey", 'z', 0x70, 24, 78, kBlack, kGrey},
                      CellCase{"brown_on_red_bottom_right", '$', 0x46, 23, 79, 0xAA5500,
                               0xAA0000},
                      CellCase{"bright_white_line_drawing", 0xC4, 0x0F, 12, 40, 0xFFFFFF,
                               kBlack}),
    [](const auto& param) { return std::string(param.param.what); });

TEST_F(TextModeTest, OnlyLineDrawingCharactersRepeatTheEighthDotInTheNinth) {
  PutCursor(vga, 80 * 25 - 1);
  const std::uint8_t characters[] = {0xC4, 0xDB, 0xDF, 0xB3, 0xC0, 'H', 0xE0};
  for (int i = 0; i < 7; ++i) PutCell(vga, 2, i, characters[i], 0x07);
  const Frame& f = nextFrame();
  for (int i = 0; i < 7; ++i) {
    const std::uint8_t ch = characters[i];
    const bool lineDrawing = ch >= 0xC0 && ch <= 0xDF;
    for (int y = 0; y < kGlyphHeight; ++y) {
      const bool eighth = CellDot(f, 2, i, 7, y) == kGrey;
      const bool ninth = CellDot(f, 2, i, 8, y) == kGrey;
      ASSERT_EQ(ninth, lineDrawing && eighth) << "character " << int(ch) << " line " << y;
    }
  }
  // The horizontal line joins across its cells.
  int joined = 0;
  for (int y = 0; y < kGlyphHeight; ++y) joined += CellDot(f, 2, 0, 8, y) == kGrey ? 1 : 0;
  EXPECT_GT(joined, 0);
}

TEST_F(TextModeTest, CursorBlinksEightFramesOnAndEightOffOnItsScanLines) {
  const int row = 5, column = 7;
  PutCursor(vga, 80 * row + column);
  for (int frame = 0; frame < 34; ++frame) {
    const Frame& f = nextFrame();
    const bool shown = (frame / 8) % 2 == 0;
    for (int y = 0; y < kGlyphHeight; ++y) {
      const bool lit = shown && (y == 13 || y == 14);
      for (int x = 0; x < kGlyphWidth; ++x) {
        ASSERT_EQ(CellDot(f, row, column, x, y), lit ? kGrey : kBlack)
            << "frame " << frame << " line " << y;
      }
    }
    // Cell 0 no longer has it.
    ASSERT_EQ(CellDot(f, 0, 0, 0, 13), kBlack);
  }
}

TEST_F(TextModeTest, BlinkingCharactersShowSixteenFramesOfThirtyTwo) {
  PutCursor(vga, 80 * 25 - 1);
  PutCell(vga, 1, 1, 0xDB, 0x8C);  // blinking light red on black
  for (int frame = 0; frame < 40; ++frame) {
    const Frame& f = nextFrame();
    const bool shown = (frame / 16) % 2 == 0;
    ASSERT_EQ(CellDot(f, 1, 1, 4, 8), shown ? 0xFF5555u : kBlack) << "frame " << frame;
  }
}

// A frame sink may sleep across the frames up to the next blink change
// while nothing is written: none of them may differ from the one before.
TEST_F(TextModeTest, OnlyTheFramesNextBlinkChangeNamesChangeByThemselves) {
  PutCursor(vga, 80 * 3 + 4);
  PutCell(vga, 1, 1, 0xDB, 0x8C);  // blinking
  (void)nextFrame();               // the mode set's frame: every row new
  std::uint64_t nextChange = Vga::NextBlinkChange(capture.last().number);
  for (int i = 0; i < 70; ++i) {
    const Frame& f = nextFrame();
    const bool changed =
        std::find(f.changedRows.begin(), f.changedRows.end(), 1) != f.changedRows.end();
    ASSERT_EQ(changed, f.number == nextChange) << "frame " << f.number;
    if (changed) nextChange = Vga::NextBlinkChange(f.number);
    ASSERT_GT(nextChange, f.number);
  }
}

TEST_F(TextModeTest, BorderShowsDacEntryZero) {
  SetDacColor(vga, 0, 63, 0, 0);
  // The top border is drawn after the frame's last line, for the next one.
  (void)nextFrame();
  const Frame& f = nextFrame();
  EXPECT_EQ(f.pixels[0], 0xFF0000u);
  EXPECT_EQ(f.active(-1, 100), 0xFF0000u);
  EXPECT_EQ(f.active(Frame::kTextActiveWidth, 100), 0xFF0000u);
  EXPECT_EQ(f.pixels.back(), 0xFF0000u);
}

TEST_F(TextModeTest, WriteShowsOnlyWhereTheBeamPassesAfterIt) {
  PutCursor(vga, 80 * 25 - 1);
  // The beam in the middle of row 12 (scan line 200).
  while (vga.beamLine() != 200) vga.advance(800);
  PutCell(vga, 0, 0, 0xDB, 0x07);   // passed already: next frame
  PutCell(vga, 24, 0, 0xDB, 0x07);  // still to come: this frame
  const Frame& first = nextFrame();
  EXPECT_EQ(CellDot(first, 0, 0, 4, 8), kBlack);
  EXPECT_EQ(CellDot(first, 24, 0, 4, 8), kGrey);
  const Frame& second = nextFrame();
  EXPECT_EQ(CellDot(second, 0, 0, 4, 8), kGrey);
}

TEST_F(TextModeTest, StartAddressShowsTheScreenFromThatCellOnAfterTheRetrace) {
  PutCursor(vga, 80 * 25 - 1);
  PutCell(vga, 20, 3, 0xDB, 0x07);
  EXPECT_EQ(CellDot(nextFrame(), 20, 3, 4, 8), kGrey);
  // Written in the middle of a frame: the rest of it keeps the old start.
  while (vga.beamLine() != 200) vga.advance(800);
  SetStartAddress(vga, 80);  // one row on: memory row 20 shows as row 19
  const Frame& during = nextFrame();
  EXPECT_EQ(during.startAddress, 0);
  EXPECT_EQ(CellDot(during, 20, 3, 4, 8), kGrey);
  const Frame& moved = nextFrame();
  EXPECT_EQ(moved.startAddress, 80);
  EXPECT_EQ(CellDot(moved, 19, 3, 4, 8), kGrey);
  EXPECT_EQ(CellDot(moved, 20, 3, 4, 8), kBlack);
}

TEST_F(TextModeTest, TextMemoryIsNotMappedInMode13h) {
  vga.enterMode13h();
  const std::uint64_t before = vga.elapsedDots();
  vga.writeTextVideo(0, 'X');
  EXPECT_EQ(vga.readTextVideo(0), 0xFF);
  EXPECT_EQ(vga.videoMemory(0), 0);
  EXPECT_EQ(vga.elapsedDots() - before, 2 * vga.profile().videoWriteDots);
  const Frame& f = nextFrame();
  EXPECT_FALSE(f.textMode);
  EXPECT_EQ(f.width, Frame::kWidth);
}

}  // namespace
}  // namespace td
