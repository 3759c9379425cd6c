// Mode 13h drawing: a scan line is its left border, 320 pixels of video
// memory from the line's display address (the start address, the CRTC's
// offset and row height, the split at the line compare) through the DAC,
// and its right border, all in DAC entry 0. Called by the catch-up drawing
// (beam.cpp) for a line pair or a part of a line the beam has passed.
#include "vga/vga.h"

#include <algorithm>
#include <cassert>

#include "vga/compose.h"
#include "vga/compose_vector.h"

namespace td {

using namespace vga_timing;

namespace {
// The picture's pixels within an output line; the border around them.
constexpr std::uint32_t kActiveBegin = Frame::kBorderLeft;
constexpr std::uint32_t kActiveEnd = Frame::kBorderLeft + Frame::kActiveWidth;
}  // namespace

void Vga::beginLine(std::uint32_t line) {
  setupLine_ = line;
  // The line compare is tested at every line: once the line counter has
  // matched it, the address counter restarts at 0 for the bottom window.
  if (line == 0) {
    inBottomWindow_ = false;
  } else if (!inBottomWindow_ && line - 1 == lineCompare()) {
    inBottomWindow_ = true;
    bottomStartLine_ = line;
  }
  const std::uint32_t rowHeight = (crtc_[crtc::kMaxScanLine] & crtc::kMaxScanLineRowHeight) + 1u;
  const std::uint32_t rowUnits = 2u * crtc_[crtc::kOffset];
  constexpr std::uint32_t kUnit = mode13h::kBytesPerStartUnit;
  // The pixel row of a scan line: mode 13h's two scan lines a row without
  // a division, which this runs for every line drawn.
  const auto pixelRow = [rowHeight](std::uint32_t scanLine) {
    return rowHeight == 2 ? scanLine >> 1 : scanLine / rowHeight;
  };
  if (inBottomWindow_) {
    lineAddress_ = kUnit * rowUnits * pixelRow(line - bottomStartLine_);
  } else {
    lineAddress_ = (kUnit * (latchedStart_ + rowUnits * pixelRow(line))) % kDisplayAddressSpace;
  }
}

bool Vga::drawMode13hPair(std::uint32_t line) {
  beginLine(line);
  const std::uint32_t first = lineAddress_;
  const std::uint32_t row = line + Frame::kBorderTop;
  // Setting up the next line again when it is drawn alone changes nothing.
  beginLine(line + 1);
  if (lineAddress_ != first) {
    if (!holdsLine(row, first)) {
      composeMode13hSpan(first, 0, Frame::kWidth, row, false);
      keyRow(row, first);
    }
    return false;
  }
  if (!holdsLine(row, first) || !holdsLine(row + 1, first)) {
    composeMode13hSpan(first, 0, Frame::kWidth, row, true);
    keyRow(row, first);
    keyRow(row + 1, first);
  }
  return true;
}

std::uint32_t Vga::drawMode13hPairs(std::uint32_t line, std::uint32_t lines) {
  while (line + 2 <= lines && line + 1 < kVisibleLines) line += drawMode13hPair(line) ? 2 : 1;
  return line;
}

// Unchanged lines. A whole line of mode 13h is its border in DAC entry 0
// and 320 pixels of video memory from one display position through the
// DAC: the line's address, the DAC and video memory decide every pixel.
// A frame row drawn whole is keyed on them (rowKeys_); drawn whole again
// with the same key, it already holds its pixels and is left as it is. A
// row drawn in parts, under registers that changed within it, has no key.
//
// Video memory is keyed by a count of the bytes changed; the DAC by the
// DAC a keyed row was drawn with (keyedDac_, taken anew when a row is keyed
// while the DAC differs from it, which gives it a new epoch) and a count of
// its entries that differ from it now. The title's sweep leaves the DAC as
// it found it, so the rows after the sweep are keyed on the same DAC every
// frame and the whole picture below the sweep is drawn once.

bool Vga::holdsLine(std::uint32_t row, std::uint32_t address) const {
  return skipUnchanged_ && dacDiffers_ == 0 &&
         rowKeys_[row] == RowKey{memoryChanges_, dacEpoch_, address};
}

void Vga::keyRow(std::uint32_t row, std::uint32_t address) {
  if (dacDiffers_ != 0) {
    keyedDac_ = dacRgb_;
    dacDiffers_ = 0;
    ++dacEpoch_;
  }
  rowKeys_[row] = {memoryChanges_, dacEpoch_, address};
}

void Vga::drawMode13hSpan(std::uint32_t line, std::uint32_t row, std::uint32_t fromDot,
                          std::uint32_t toDot) {
  const std::uint32_t c0 = std::min<std::uint32_t>(PixelsReached(fromDot), Frame::kWidth);
  const std::uint32_t c1 = std::min<std::uint32_t>(PixelsReached(toDot), Frame::kWidth);
  if (c0 >= c1) return;
  const bool whole = c0 == 0 && c1 == Frame::kWidth;
  if (line >= kVisibleLines) {
    if (whole && holdsLine(row, kBorderLine)) return;
    if (FillPixels(&frame_.pixels[row * Frame::kWidth + c0], c1 - c0, dacRgb_[0])) {
      frame_.changedRows[row] = 1;
    }
    if (whole) {
      keyRow(row, kBorderLine);
    } else {
      rowKeys_[row] = RowKey{};
    }
    return;
  }
  if (setupLine_ != line) beginLine(line);
  if (whole && holdsLine(row, lineAddress_)) return;
  composeMode13hSpan(lineAddress_, c0, c1, row, false);
  if (whole) {
    keyRow(row, lineAddress_);
  } else {
    rowKeys_[row] = RowKey{};
  }
}

void Vga::composeMode13hSpan(std::uint32_t address, std::uint32_t c0, std::uint32_t c1,
                             std::uint32_t row, bool alsoNextRow) {
  std::uint32_t* out = &frame_.pixels[row * Frame::kWidth];
  std::uint32_t* twin = alsoNextRow ? out + Frame::kWidth : nullptr;
  const std::uint32_t a0 = std::clamp(c0, kActiveBegin, kActiveEnd);
  const std::uint32_t a1 = std::clamp(c1, kActiveBegin, kActiveEnd);
  // Both lines of the row held the same pixels: the twin changes with the
  // first and need not be compared.
  const bool same = twin != nullptr && pairEqual_[row];
  const std::uint32_t first = address + (a0 - kActiveBegin);
  const bool inSpace = first + (a1 - a0) <= kDisplayAddressSpace;
  unsigned changed = 0;
  if (vectorCompose_ && inSpace && c1 - c0 >= kVectorComposeMinPixels) {
    // The border with the picture: outside the indices the vector lookup
    // gives entry 0, the border's.
    changed = ComposePixelsVector(memory_ + first, dacPlanes_, a0 - c0, a1 - c0, c1 - c0, out + c0,
                                  twin != nullptr ? twin + c0 : nullptr, !same);
  } else {
    const std::uint32_t border = dacRgb_[0];
    auto fill = [&](std::uint32_t from, std::uint32_t to) {
      if (from >= to) return;
      if (FillPixels(out + from, to - from, border)) changed |= kFirstLineChanged;
      if (twin != nullptr && FillPixels(twin + from, to - from, border)) {
        changed |= kTwinLineChanged;
      }
    };
    fill(c0, std::min(c1, kActiveBegin));
    if (!inSpace) {
      // The window runs past the end of the display address space.
      for (std::uint32_t c = a0; c < a1; ++c) {
        const std::uint32_t p =
            dacRgb_[memory_[(address + (c - kActiveBegin)) % kDisplayAddressSpace]];
        if (out[c] != p) changed |= kFirstLineChanged;
        out[c] = p;
        if (twin != nullptr) {
          if (twin[c] != p) changed |= kTwinLineChanged;
          twin[c] = p;
        }
      }
    } else if (same) {
      changed |= ComposePixels<true, false>(memory_ + first, dacRgb_.data(), a1 - a0, out + a0,
                                            twin + a0);
    } else if (twin != nullptr) {
      changed |= ComposePixels<true>(memory_ + first, dacRgb_.data(), a1 - a0, out + a0, twin + a0);
    } else {
      changed |= ComposePixels<false>(memory_ + first, dacRgb_.data(), a1 - a0, out + a0, nullptr);
    }
    fill(std::max(c0, kActiveEnd), c1);
  }
  if (twin != nullptr) {
    pairEqual_[row] = true;
  } else {
    pairEqual_[row] = false;
    if (row > 0) pairEqual_[row - 1] = false;
  }
  if ((changed & kFirstLineChanged) != 0) frame_.changedRows[row] = 1;
  if ((changed & kTwinLineChanged) != 0) frame_.changedRows[row + 1] = 1;
}

// Lines drawn once under DAC writes. Each DAC write that changes what the
// undrawn part of a line may show had that part drawn first, so a sweep
// of writes cut the top lines of the picture into short spans, each drawn
// on its own. With the vector lookup, the writes along a visible line are
// kept instead (entry, colour before, the pixel from which the new one
// shows) and the line is drawn once, when anything else has the beam's
// path drawn or the beam leaves the line: ComposePixelsVectorChanging
// applies the writes along it in registers, so that each pixel shows the
// entry as it was when the beam reached it, as the spans did.

bool Vga::deferDacDrawing(std::uint8_t index, std::uint32_t rgb) {
  if (!vectorCompose_ || mode_ != Mode::Graphics || !drawing_) return false;
  const std::uint32_t line = beam_ / kDotsPerLine;
  if (line >= kVisibleLines) return false;
  const std::uint32_t lineStart = line * kDotsPerLine;
  // Past the line's last pixel the line is drawn whole, as before.
  if (beam_ - lineStart >= kLastPixelDot) return false;
  renderTo(lineStart);
  if (lineDacChangeCount_ == kMaxLineDacChanges) return false;
  if (setupLine_ != line) beginLine(line);
  if (lineAddress_ + Frame::kActiveWidth > kDisplayAddressSpace) return false;
  // Pixels drawn already are left as they are.
  const std::uint32_t pixel = PixelsReached(beam_ - lineStart);
  const std::uint32_t first = PixelsReached(drawn_ - lineStart);
  if (pixel > first) {
    if (lineDacChangeCount_ == 0) {
      lineDacStart_ = lineStart;
      lineDacFirst_ = first;
    }
    lineDacChanges_[lineDacChangeCount_++] = {pixel - first, dacRgb_[index], rgb, index};
  }
  return true;
}

void Vga::drawLineWithDacChanges(std::uint32_t target) {
  const std::uint32_t line = drawn_ / kDotsPerLine;
  const std::uint32_t lineStart = line * kDotsPerLine;
  const std::uint32_t to = std::min(target, lineStart + kDotsPerLine);
  assert(line < kVisibleLines && setupLine_ == line);
  const std::uint32_t row = line + Frame::kBorderTop;
  const std::uint32_t c0 = PixelsReached(drawn_ - lineStart);
  const std::uint32_t c1 = std::min<std::uint32_t>(PixelsReached(to - lineStart), Frame::kWidth);
  const std::uint32_t a0 = std::clamp(c0, kActiveBegin, kActiveEnd);
  const std::uint32_t a1 = std::clamp(c1, kActiveBegin, kActiveEnd);
  std::uint32_t* out = &frame_.pixels[row * Frame::kWidth];
  const unsigned changed = ComposePixelsVectorChanging(
      memory_ + lineAddress_ + (a0 - kActiveBegin), dacPlanes_, a0 - c0, a1 - c0, c1 - c0,
      out + c0, lineDacChanges_.data(), lineDacChangeCount_);
  if ((changed & kFirstLineChanged) != 0) frame_.changedRows[row] = 1;
  // Drawn under changing registers: neither keyed nor its pair's twin.
  rowKeys_[row] = RowKey{};
  pairEqual_[row] = false;
  if (row > 0) pairEqual_[row - 1] = false;
  drawn_ = to;
  lineDacChangeCount_ = 0;
}

}  // namespace td
