// A finished frame as a monitor shows it: the 400 scan lines of mode 13h
// (320 pixels each) or of text mode (720 dots each: 80 cells of 9), inside
// the overscan border drawn in DAC entry 0.
#pragma once

#include <cstdint>
#include <vector>

#include "bus/video_memory.h"
#include "vga/timing.h"

namespace td {

struct Frame {
  // Border sizes follow the mode 13h timing: 8 dots (4 pixels) left and right
  // of the active line, 8 lines above (441..448), 6 below (400..405).
  static constexpr int kBorderLeft = vga_timing::kLeftBorderDots / vga_timing::kDotsPerPixel;
  static constexpr int kBorderRight = vga_timing::kRightBorderDots / vga_timing::kDotsPerPixel;
  static constexpr int kBorderTop = vga_timing::kLinesPerFrame - vga_timing::kTopBorderLine;
  static constexpr int kBorderBottom = vga_timing::kBlankStartLine - vga_timing::kVisibleLines;
  static constexpr int kActiveWidth = bus::mode13h::kWidth;
  static constexpr int kActiveHeight = vga_timing::kVisibleLines;
  static constexpr int kWidth = kBorderLeft + kActiveWidth + kBorderRight;
  static constexpr int kHeight = kBorderTop + kActiveHeight + kBorderBottom;
  static_assert(kWidth == 328 && kHeight == 414);
  // Text mode has the same lines; its 28.322 MHz dots are 9/8 as many per
  // line, so the border is 9 dots left and right of the 720 active ones.
  static constexpr int kTextBorderLeft = vga_timing::kLeftBorderDots * 9 / 8;
  static constexpr int kTextBorderRight = vga_timing::kRightBorderDots * 9 / 8;
  static constexpr int kTextActiveWidth = 720;
  static constexpr int kTextWidth = kTextBorderLeft + kTextActiveWidth + kTextBorderRight;

  bool textMode = false;
  // Pixels per row: kWidth in mode 13h, kTextWidth in text mode; kHeight rows.
  int width = kWidth;
  int height = kHeight;
  // 0x00RRGGBB, row-major, `width` per row.
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kWidth * kHeight);
  // One flag per row, non-zero where the row's pixels differ from those
  // the frame before had (the one handed to the sink before this one);
  // every row of the first frame after a mode set.
  std::vector<std::uint8_t> changedRows = std::vector<std::uint8_t>(kHeight, 1);
  // Frames finished since the mode was set; the first is 0.
  std::uint64_t number = 0;
  // The start address latched for this frame and the line compare in force
  // when it finished.
  std::uint16_t startAddress = 0;
  std::uint16_t lineCompare = 0;

  int borderLeft() const { return textMode ? kTextBorderLeft : kBorderLeft; }
  // Pixel x (0..319, in text mode 0..719) of visible scan line s (0..399).
  std::uint32_t active(int x, int scanLine) const {
    return pixels[static_cast<std::size_t>((kBorderTop + scanLine) * width + borderLeft() + x)];
  }
};

// Receives every finished frame. Called by the Vga on the program's thread,
// from inside the port or memory access that moved the beam past the last
// border line (line 405): in the middle of whatever bus call the program
// made, most often a poll of input status 1 in its retrace wait. The sink
// may take real time there (the window sleeps to the frame's deadline), send
// key events to the keyboard and ask the machine to quit; the program sees
// them at its next port read once the access that ran the sink returns, so
// a frame's keys always arrive before that frame's retrace. A sink may
// inspect the machine but makes no bus access itself. Implemented by the
// window, the scripted renderer and the tests. The frame is only valid
// during the call.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void frameDone(const Frame& frame) = 0;
  // Asked by the Vga right after each frameDone about the frame it begins
  // to draw next, number `next`: whether that frame's pixels will be looked
  // at. If not, the card does not draw them, and frameDone still comes for
  // that frame, with its registers and number but with the pixels of an
  // earlier frame. The first frame after a mode set is always drawn. A
  // sink that writes only some frames to files says no to the others.
  virtual bool wantsPixels(std::uint64_t /*next*/) { return true; }
};

}  // namespace td
