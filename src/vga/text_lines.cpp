// Text-mode drawing: 80 x 25 cells of 9 x 16 dots from B800, each a
// character of the font (text_font.h) in its attribute's colours, with the
// cursor and the blinking characters. Called by the catch-up drawing
// (beam.cpp) for a line or a part of one the beam has passed.
#include "vga/vga.h"

#include <algorithm>

#include "vga/compose.h"
#include "vga/text_font.h"

namespace td {

namespace {

using namespace vga_timing;

// The attribute controller's palette in mode 3: attribute colours 0..15 to
// DAC entries (6 is brown, entry 0x14). Its overscan colour is entry 0.
constexpr std::array<std::uint8_t, 16> kTextPalette{0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                     0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
                                                     0x3C, 0x3D, 0x3E, 0x3F};

// Attribute bit 7 blinks the character (the attribute controller's blink
// enable is on in mode 3), leaving 8 background colours.
constexpr std::uint8_t kBlinkBit = 0x80;
// The cursor blinks every 8 frames, blinking characters every 16.
constexpr std::uint64_t kCursorBlinkFrames = 8;
constexpr std::uint64_t kCharacterBlinkFrames = 16;

// The cells a text row shows: 720 dots of 9.
constexpr std::uint32_t kColumns = Frame::kTextActiveWidth / kGlyphWidth;

}  // namespace

std::uint64_t Vga::NextBlinkChange(std::uint64_t number) {
  static_assert(kCharacterBlinkFrames % kCursorBlinkFrames == 0);
  return (number / kCursorBlinkFrames + 1) * kCursorBlinkFrames;
}

void Vga::noteTextWrite(std::uint16_t offset) {
  // Text row r shows the 80 cells from start + r * cellsPerRow on, the cell
  // numbers wrapping at the 16,384 cells of text memory. Where rows could
  // show one cell twice, the whole screen counts as changed.
  constexpr std::uint32_t kCells = (kTextMemoryMask + 1) / 2;
  const std::uint32_t rowHeight = (crtc_[crtc::kMaxScanLine] & crtc::kMaxScanLineRowHeight) + 1u;
  const std::uint32_t rows = (kVisibleLines + rowHeight - 1) / rowHeight;
  const std::uint32_t cellsPerRow = 2u * crtc_[crtc::kOffset];
  if (cellsPerRow < kColumns || cellsPerRow * rows > kCells) {
    ++textChanges_;
    return;
  }
  const std::uint32_t shown = ((offset & kTextMemoryMask) / 2 - latchedStart_) & (kCells - 1);
  const std::uint32_t textRow = shown / cellsPerRow;
  if (textRow < rows && shown % cellsPerRow < kColumns) ++textRowChanges_[textRow];
}

void Vga::renderTextSpan(std::uint32_t line, std::uint32_t row, std::uint32_t fromDot,
                         std::uint32_t toDot) {
  // Text dot c of the output line (border included) starts at beam dot
  // 8c / 9 and is drawn once the beam reaches it.
  constexpr std::uint32_t kWidth = Frame::kTextWidth;
  const std::uint32_t c0 = std::min<std::uint32_t>((9 * fromDot + 7) / 8, kWidth);
  const std::uint32_t c1 = std::min<std::uint32_t>((9 * toDot + 7) / 8, kWidth);
  if (c0 >= c1) return;
  std::uint32_t* out = &frame_.pixels[row * kWidth];
  const std::uint32_t border = dacRgb_[0];
  constexpr std::uint32_t kActiveBegin = Frame::kTextBorderLeft;
  constexpr std::uint32_t kActiveEnd = Frame::kTextBorderLeft + Frame::kTextActiveWidth;
  const bool whole = c0 == 0 && c1 == kWidth;
  TextLine& drawnAs = textLines_[row];
  if (line >= kVisibleLines) {
    // A border line: DAC entry 0 only, a change of the whole screen.
    if (whole && skipUnchanged_ && drawnAs.changes == textChanges_) return;
    if (FillPixels(out + c0, c1 - c0, border)) frame_.changedRows[row] = 1;
    drawnAs = whole ? TextLine{textChanges_} : TextLine{};
    return;
  }
  const std::uint32_t rowHeight = (crtc_[crtc::kMaxScanLine] & crtc::kMaxScanLineRowHeight) + 1u;
  const std::uint32_t glyphLine = line % rowHeight;
  const std::uint32_t textRow = line / rowHeight;
  const std::uint32_t cellsPerRow = 2u * crtc_[crtc::kOffset];
  const std::uint32_t firstCell = latchedStart_ + cellsPerRow * textRow;
  const std::uint32_t cursorCell = static_cast<std::uint32_t>(crtc_[crtc::kCursorLocationHigh] << 8 |
                                                              crtc_[crtc::kCursorLocationLow]);
  const bool cursorLine = (crtc_[crtc::kCursorStart] & crtc::kCursorStartOff) == 0 &&
                          glyphLine >= (crtc_[crtc::kCursorStart] & crtc::kCursorScanLine) &&
                          glyphLine <= (crtc_[crtc::kCursorEnd] & crtc::kCursorScanLine) &&
                          (frame_.number / kCursorBlinkFrames) % 2 == 0 &&
                          ((cursorCell - firstCell) & 0xFFFFu) < kColumns;
  const bool blinkShown = (frame_.number / kCharacterBlinkFrames) % 2 == 0;
  const TextLine now{textChanges_, textRowChanges_[textRow], cursorLine ? cursorCell : kNoCursor,
                     false, blinkShown};
  if (whole && skipUnchanged_ && drawnAs.changes == now.changes &&
      drawnAs.rowChanges == now.rowChanges && drawnAs.cursorCell == now.cursorCell &&
      (!drawnAs.blinks || drawnAs.blinkShown == blinkShown)) {
    return;  // as it is
  }
  bool blinks = false;
  std::uint32_t diff = 0;
  auto put = [&](std::uint32_t c, std::uint32_t p) {
    diff |= out[c] ^ p;
    out[c] = p;
  };
  std::uint32_t c = c0;
  for (; c < std::min(c1, kActiveBegin); ++c) put(c, border);
  // One cell at a time: its nine dots of this scan line, then its colours.
  const std::uint32_t activeEnd = std::min(c1, kActiveEnd);
  while (c < activeEnd) {
    const std::uint32_t column = (c - kActiveBegin) / kGlyphWidth;
    const std::uint32_t cell = (firstCell + column) & 0xFFFFu;
    const std::uint8_t character = memory_[(2 * cell) & kTextMemoryMask];
    const std::uint8_t attribute = memory_[(2 * cell + 1) & kTextMemoryMask];
    std::uint32_t dots = glyphLine < static_cast<std::uint32_t>(kGlyphHeight)
                             ? TextFont[character][glyphLine]
                             : 0u;
    if ((attribute & kBlinkBit) != 0) {
      blinks = true;
      if (!blinkShown) dots = 0;
    }
    if (cursorLine && cell == cursorCell) dots = (1u << kGlyphWidth) - 1;
    const std::uint32_t foreground = dacRgb_[kTextPalette[attribute & 0x0F]];
    const std::uint32_t background = dacRgb_[kTextPalette[(attribute >> 4) & 0x07]];
    const std::uint32_t cellEnd = std::min(activeEnd, kActiveBegin + (column + 1) * kGlyphWidth);
    for (std::uint32_t dot = (c - kActiveBegin) % kGlyphWidth; c < cellEnd; ++c, ++dot) {
      put(c, ((dots >> (kGlyphWidth - 1 - dot)) & 1u) != 0 ? foreground : background);
    }
  }
  for (; c < c1; ++c) put(c, border);
  if (diff != 0) frame_.changedRows[row] = 1;
  drawnAs = TextLine{};
  if (whole) {
    drawnAs = now;
    drawnAs.blinks = blinks;
  }
}

}  // namespace td
