// Text-mode lines that show what their frame row holds are not drawn again.
// Every case runs one program on two cards, one skipping unchanged lines and
// one drawing them all, and compares every frame's pixels and changed rows:
// a change of one cell, of the cursor or of the screen's layout must be
// drawn on every line that shows it, in that frame and the ones after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "display/display_ops.h"
#include "frame_capture.h"
#include "machine/text_bios.h"
#include "vga/vga.h"

namespace td {
namespace {

void WaitForLine(Vga& vga, std::uint32_t line) {
  while (vga.beamLine() != line) vga.advance(20);
}

void WriteCrtc(Vga& vga, std::uint8_t index, std::uint8_t value) {
  vga.out(CrtcIndexPort, index);
  vga.out(vga_port::kCrtcData, value);
}

void PutCell(Vga& vga, int cell, std::uint8_t character, std::uint8_t attribute) {
  vga.writeTextVideo(static_cast<std::uint16_t>(2 * cell), character);
  vga.writeTextVideo(static_cast<std::uint16_t>(2 * cell + 1), attribute);
}

// What the program does in frame `frame` (0..63), with the beam at line 200.
using Step = std::function<void(Vga&, int frame)>;

struct TextCase {
  std::string name;
  Step step;
};

std::ostream& operator<<(std::ostream& os, const TextCase& c) { return os << c.name; }

const TextCase kCases[] = {
    // The prompt waiting: nothing but the cursor's blink.
    {"Waiting", [](Vga&, int) {}},
    // A character every third frame, the cursor moving on with it and
    // from row to row.
    {"Typing", [](Vga& vga, int frame) {
       if (frame % 3 == 0) bios::Teletype(vga, static_cast<std::uint8_t>('A' + frame % 26));
       if (frame % 17 == 5) bios::Teletype(vga, '\n');
     }},
    // Lines typed past the last row: the screen scrolls up.
    {"Scrolling", [](Vga& vga, int frame) {
       if (frame == 0) bios::SetCursor(vga, {23, 70});
       for (int i = 0; i < 7; ++i) bios::Teletype(vga, static_cast<std::uint8_t>('a' + frame % 26));
     }},
    // A cell of row 3 written with the beam in row 12: this frame does
    // not show it, the next ones do.
    {"WriteBehindTheBeam", [](Vga& vga, int frame) {
       if (frame == 9) PutCell(vga, 80 * 3 + 10, 'X', 0x1E);
     }},
    // Blinking characters, and the same cell written again unchanged.
    {"BlinkingCells", [](Vga& vga, int frame) {
       if (frame == 2) PutCell(vga, 80 * 20 + 4, 'B', 0x8F);
       if (frame == 40) PutCell(vga, 80 * 20 + 4, 'B', 0x0F);
       if (frame % 5 == 0) PutCell(vga, 80 * 21, 'C', 0x07);
     }},
    // The cursor's shape, hidden and shown again, and moved by hand.
    {"CursorShape", [](Vga& vga, int frame) {
       if (frame == 4) WriteCrtc(vga, crtc::kCursorStart, 0x02);
       if (frame == 20) WriteCrtc(vga, crtc::kCursorStart, 0x20);
       if (frame == 30) WriteCrtc(vga, crtc::kCursorStart, 0x0D);
       if (frame == 35) bios::SetCursor(vga, {24, 79});
       if (frame == 50) bios::SetCursor(vga, {0, 0});
     }},
    // A colour of the DAC, then the start address and the rows' layout.
    {"ScreenChanges", [](Vga& vga, int frame) {
       if (frame == 0) PutCell(vga, 80 * 2 + 2, 'Z', 0x07);
       if (frame == 6) SetDacColor(vga, 7, 63, 0, 0);
       if (frame == 12) SetDacColor(vga, 0, 0, 0, 20);
       if (frame == 18) SetStartAddress(vga, 80);
       if (frame == 26) PutCell(vga, 80 * 26 + 1, 'N', 0x07);  // row 25 shown as 24
       if (frame == 34) WriteCrtc(vga, crtc::kOffset, 20);
       if (frame == 40) PutCell(vga, 80 + 40 * 3 + 5, 'O', 0x07);
       if (frame == 46) WriteCrtc(vga, crtc::kMaxScanLine, 0x47);
       if (frame == 52) PutCell(vga, 80 + 40 * 50, 'P', 0x07);
     }},
};

std::vector<std::unique_ptr<Frame>> RunProgram(bool skip, const Step& step) {
  Vga vga;
  vga.setSkipUnchangedLines(skip);
  test::FrameCapture capture;
  vga.setFrameSink(&capture);
  vga.enterTextMode();
  for (const char c : std::string("Select an output device : ")) {
    bios::Teletype(vga, static_cast<std::uint8_t>(c));
  }
  for (int frame = 0; frame < 64; ++frame) {
    WaitForLine(vga, 200);
    step(vga, frame);
    test::RunToNextFrame(vga, capture);
  }
  return std::move(capture.frames);
}

class UnchangedTextLinesTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(UnchangedTextLinesTest, SkippingCardDrawsTheDrawnFrames) {
  const auto kept = RunProgram(true, GetParam().step);
  const auto drawn = RunProgram(false, GetParam().step);
  ASSERT_EQ(kept.size(), drawn.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    ASSERT_TRUE(drawn[i]->textMode);
    for (int y = 0; y < drawn[i]->height; ++y) {
      const auto row = [&](const Frame& f) {
        return std::vector<std::uint32_t>(f.pixels.begin() + y * f.width,
                                          f.pixels.begin() + (y + 1) * f.width);
      };
      ASSERT_EQ(row(*kept[i]), row(*drawn[i])) << "frame " << drawn[i]->number << " row " << y;
    }
    ASSERT_EQ(kept[i]->changedRows, drawn[i]->changedRows) << "frame " << drawn[i]->number;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, UnchangedTextLinesTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace td
