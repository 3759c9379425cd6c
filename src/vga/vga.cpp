#include "vga/vga.h"

#include <algorithm>
#include <cassert>

#include "vga/compose.h"
#include "vga/text_font.h"

namespace td {

namespace {

using namespace vga_timing;

constexpr std::uint32_t kBlankStartDot = kBlankStartLine * kDotsPerLine;
constexpr std::uint32_t kRetraceEndDot = kRetraceEndLine * kDotsPerLine;

// CRTC registers 0x00..0x18 as the BIOS sets them for mode 13h.
constexpr std::array<std::uint8_t, 0x19> kMode13hCrtc{
    0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF,
    0x1F,  // 0x07 overflow: bit 4 = line compare bit 8 (set: 1023, no split)
    0x00,
    0x41,  // 0x09 maximum scan line: bit 6 = line compare bit 9, bits 0..4 =
           // scan lines per row - 1 (two scan lines per pixel row)
    0x00, 0x00,
    0x00, 0x00,  // 0x0C/0x0D start address high/low
    0x00, 0x00, 0x9C, 0x8E, 0x8F,
    mode13h::kStartUnitsPerRow / 2,  // 0x13 offset: 40 words, 80 start-address units a row
    0x40, 0x96, 0xB9, 0xA3,
    0xFF,  // 0x18 line compare bits 0..7
};

// CRTC registers 0x00..0x18 as the BIOS sets them for mode 3 (400 lines).
constexpr std::array<std::uint8_t, 0x19> kMode3Crtc{
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF,
    0x1F,  // 0x07 overflow: line compare bit 8 set
    0x00,
    0x4F,  // 0x09 maximum scan line: line compare bit 9 set (no split), 16 lines per row
    0x0D,  // 0x0A cursor start: scan line 13 of the cell; bit 5 clear: shown
    0x0E,  // 0x0B cursor end: scan line 14
    0x00, 0x00,  // 0x0C/0x0D start address, in cells
    0x00, 0x00,  // 0x0E/0x0F cursor location, in cells
    0x9C, 0x8E, 0x8F,
    0x28,  // 0x13 offset: 40 words, 80 cells per row
    0x1F, 0x96, 0xB9, 0xA3, 0xFF,
};

// The attribute controller's palette in mode 3: attribute colours 0..15 to
// DAC entries (6 is brown, entry 0x14). Its overscan colour is entry 0.
constexpr std::array<std::uint8_t, 16> kTextPalette{0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                     0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
                                                     0x3C, 0x3D, 0x3E, 0x3F};

// The BIOS's DAC entries 0..63 for text mode: the 64 colours of six bits
// rgbRGB, capital letters two thirds of the level, small ones one third.
constexpr Rgb6 TextDacEntry(int i) {
  const auto level = [i](int high, int low) {
    return static_cast<std::uint8_t>(((i >> high) & 1) * 42 + ((i >> low) & 1) * 21);
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

// Attribute bit 7 blinks the character (the attribute controller's blink
// enable is on in mode 3), leaving 8 background colours.
constexpr std::uint8_t kBlinkBit = 0x80;
// The cursor blinks every 8 frames, blinking characters every 16.
constexpr std::uint64_t kCursorBlinkFrames = 8;
constexpr std::uint64_t kCharacterBlinkFrames = 16;

}  // namespace

Vga::Vga(const bus::MachineProfile& profile)
    : profile_(profile),
      memoryStore_(std::make_unique<std::array<std::uint8_t, kDisplayAddressSpace>>()),
      memory_(memoryStore_->data()),
      framePtr_(std::make_unique<Frame>()),
      frame_(*framePtr_) {
  memoryStore_->fill(0);
  resetCrtc(kMode13hCrtc);
  nextEvent_ = kBlankStartDot;
  // Room for the wider text frames, so that a mode set never reallocates.
  frame_.pixels.reserve(static_cast<std::size_t>(Frame::kTextWidth) * Frame::kHeight);
}

void Vga::resetCrtc(const std::array<std::uint8_t, kCrtcRegisters>& values) {
  std::copy(values.begin(), values.end(), crtc_.begin());
  crtcIndex_ = 0;
  latchedStart_ = 0;
}

void Vga::startMode(Mode mode) {
  dacWriteIndex_ = 0;
  dacComponent_ = 0;
  beam_ = 0;
  nextEvent_ = kBlankStartDot;
  drawn_ = 0;
  drawing_ = true;
  setupLine_ = ~0u;
  inBottomWindow_ = false;
  mode_ = mode;
  frame_.textMode = mode == Mode::Text;
  frame_.width = frame_.textMode ? Frame::kTextWidth : Frame::kWidth;
  frame_.height = Frame::kHeight;
  frame_.pixels.assign(static_cast<std::size_t>(frame_.width) * frame_.height, 0);
  frame_.number = 0;
  frame_.changedRows.assign(static_cast<std::size_t>(frame_.height), 1);
  pairEqual_.fill(true);  // every pixel 0
  rowKeys_.fill(RowKey{});
  keyedDac_ = dacRgb_;
  dacDiffers_ = 0;
  textLines_.fill(TextLine{});
}

void Vga::enterMode13h() {
  std::fill(memory_, memory_ + kVideoMemorySize, std::uint8_t{0});
  resetCrtc(kMode13hCrtc);
  // The BIOS would load its default colours here; the demo uploads its own
  // palette straight after the mode set, so the DAC simply starts black.
  dac_.fill(Rgb6{});
  dacRgb_.fill(0);
  startMode(Mode::Graphics);
}

void Vga::enterTextMode() {
  for (std::uint32_t i = 0; i <= kTextMemoryMask; i += 2) {
    memory_[i] = ' ';
    memory_[i + 1] = 0x07;
  }
  resetCrtc(kMode3Crtc);
  dac_.fill(Rgb6{});
  for (int i = 0; i < 64; ++i) dac_[static_cast<std::size_t>(i)] = TextDacEntry(i);
  for (std::size_t i = 0; i < dac_.size(); ++i) dacRgb_[i] = DacToRgb(dac_[i]);
  startMode(Mode::Text);
}

std::uint16_t Vga::lineCompare() const {
  return static_cast<std::uint16_t>(crtc_[crtc::kLineCompare] |
                                    ((crtc_[crtc::kOverflow] & crtc::kOverflowLineCompare8) << 4) |
                                    ((crtc_[crtc::kMaxScanLine] & crtc::kMaxScanLineCompare9) << 3));
}

std::uint16_t Vga::startAddressRegister() const {
  return static_cast<std::uint16_t>((crtc_[crtc::kStartAddressHigh] << 8) |
                                    crtc_[crtc::kStartAddressLow]);
}

void Vga::advance(std::uint32_t dots) { spend(dots); }

void Vga::passEvents() {
  // The beam has already moved on; handle every event it passed, in order,
  // with the beam standing on it.
  std::uint32_t target = beam_;
  while (target >= nextEvent_) {
    beam_ = nextEvent_;
    if (nextEvent_ == kBlankStartDot) {
      finishFrame();
      nextEvent_ = kRetraceEndDot;
    } else if (nextEvent_ == kRetraceEndDot) {
      // The start address is taken over as the retrace ends, where a VGA
      // latches it as the retrace begins: the demo writes the split after
      // its retrace wait and the start address straight after it, both in
      // the retrace, and means them for the same frame. With the card's own
      // moment the start address would come one frame after its split (the
      // split is compared on every line, so it applies at once).
      if (latchedStart_ != startAddressRegister()) ++textChanges_;
      latchedStart_ = startAddressRegister();
      nextEvent_ = kDotsPerFrame;
    } else {
      renderTo(kDotsPerFrame);
      drawn_ = 0;
      setupLine_ = ~0u;  // lines are set up anew in every frame drawn
      target -= kDotsPerFrame;
      nextEvent_ = kBlankStartDot;
    }
  }
  beam_ = target;
}

void Vga::finishFrame() {
  renderTo(kBlankStartDot);
  if (mode_ == Mode::None) return;
  frame_.startAddress = latchedStart_;
  frame_.lineCompare = lineCompare();
  if (sink_ != nullptr) sink_->frameDone(frame_);
  ++frame_.number;
  drawing_ = sink_ == nullptr || sink_->wantsPixels(frame_.number);
  std::fill(frame_.changedRows.begin(), frame_.changedRows.end(), std::uint8_t{0});
}

void Vga::out(std::uint16_t port, std::uint8_t value) {
  spend(profile_.portWriteDots);
  switch (port) {
    case vga_port::kDacWriteIndex:
      dacWriteIndex_ = value;
      dacComponent_ = 0;
      break;
    case vga_port::kDacData:
      writeDacData(value);
      break;
    case CrtcIndexPort:
      crtcIndex_ = value;
      break;
    case vga_port::kCrtcData:
      writeCrtc(value);
      break;
    default:
      break;  // no register of the card
  }
}

std::uint8_t Vga::inOther(std::uint16_t port) {
  spend(profile_.portReadDots);
  switch (port) {
    case vga_port::kCrtcData:
      return crtcIndex_ < kCrtcRegisters ? crtc_[crtcIndex_] : 0xFF;
    case vga_port::kDacWriteIndex:
      return dacWriteIndex_;
    default:
      return 0xFF;
  }
}

std::uint32_t Vga::NextInputStatus1Change(std::uint32_t beam, std::uint8_t mask) {
  constexpr std::uint32_t kRetraceStartDot = kRetraceStartLine * kDotsPerLine;
  constexpr std::uint32_t kVisibleEndDot = kVisibleLines * kDotsPerLine;
  std::uint32_t next = kDotsPerFrame;
  if ((mask & kVerticalRetraceBit) != 0) {
    if (beam < kRetraceStartDot) {
      next = kRetraceStartDot;
    } else if (beam < kRetraceEndDot) {
      next = kRetraceEndDot;
    }
  }
  if ((mask & kDisplayDisabledBit) != 0 && beam < kVisibleEndDot) {
    // The active part of a visible line begins after the left border and
    // ends at the right one; from line 400 on the bit stays set.
    const std::uint32_t lineStart = beam - beam % kDotsPerLine;
    const std::uint32_t dot = beam - lineStart;
    std::uint32_t change = lineStart + kDotsPerLine + kLeftBorderDots;
    if (dot < kLeftBorderDots) {
      change = lineStart + kLeftBorderDots;
    } else if (dot < kLeftBorderDots + kActiveDots) {
      change = lineStart + kLeftBorderDots + kActiveDots;
    }
    if (change < kVisibleEndDot) next = std::min(next, change);
  }
  return next;
}

std::uint8_t Vga::pollUntil(std::uint16_t port, std::uint8_t mask, std::uint8_t want) {
  const std::uint32_t step = profile_.portReadDots;
  if (port != vga_port::kInputStatus1 || step == 0) return bus::Bus::pollUntil(port, mask, want);
  for (;;) {
    // The read whose cost carries the beam onto the next frame event; the
    // reads before it see positions in this frame only.
    const std::uint32_t readsToEvent = (nextEvent_ - beam_ + step - 1) / step;
    std::uint32_t reads = 1;
    while (reads < readsToEvent) {
      const std::uint32_t at = beam_ + reads * step;
      const std::uint8_t value = InputStatus1At(at);
      if ((value & mask) == want) {
        spend(reads * step);
        return value;
      }
      // Skip to the first read at or after the next change of the bits.
      reads = (NextInputStatus1Change(at, mask) - beam_ + step - 1) / step;
    }
    // The event is passed (the frame sink may run) and this read looks at
    // the beam as it stands afterwards.
    spend(readsToEvent * step);
    const std::uint8_t value = inputStatus1();
    if ((value & mask) == want) return value;
  }
}

void Vga::writeVideo(std::uint16_t offset, std::uint8_t value) {
  spend(profile_.videoWriteDots);
  if (memory_[offset] == value) return;
  if (undrawnMayShow(offset)) catchUp();
  memory_[offset] = value;
  ++memoryChanges_;
}

void Vga::writeTextVideo(std::uint16_t offset, std::uint8_t value) {
  spend(profile_.videoWriteDots);
  if (mode_ != Mode::Text) return;
  catchUp();
  memory_[offset & kTextMemoryMask] = value;
  ++textChanges_;
}

std::uint8_t Vga::readTextVideo(std::uint16_t offset) {
  spend(profile_.videoWriteDots);  // a read takes as long as a write
  if (mode_ != Mode::Text) return 0xFF;
  return memory_[offset & kTextMemoryMask];
}

bool Vga::undrawnMayShow(std::uint32_t offset) const {
  if (mode_ != Mode::Graphics) return true;
  // Borders and blanking show only DAC entry 0.
  if (drawn_ >= kVisibleLines * kDotsPerLine) return false;
  // Within one visible line already set up: the line's 320 display
  // positions, if they do not wrap around the display address space.
  const std::uint32_t line = drawn_ / kDotsPerLine;
  if (beam_ >= (line + 1) * kDotsPerLine || setupLine_ != line ||
      lineAddress_ + Frame::kActiveWidth > kDisplayAddressSpace) {
    return true;
  }
  return offset - lineAddress_ < Frame::kActiveWidth;
}

void Vga::writeDacData(std::uint8_t value) {
  // The DAC collects red, green and blue, then writes the entry and moves
  // its write index on to the next one.
  dacLatch_[dacComponent_] = static_cast<std::uint8_t>(value & 0x3F);
  if (++dacComponent_ < 3) return;
  catchUp();
  const Rgb6 colour{dacLatch_[0], dacLatch_[1], dacLatch_[2]};
  dac_[dacWriteIndex_] = colour;
  setDacRgb(dacWriteIndex_, DacToRgb(colour));
  ++textChanges_;
  ++dacWriteIndex_;
  dacComponent_ = 0;
}

void Vga::writeCrtc(std::uint8_t value) {
  if (crtcIndex_ >= kCrtcRegisters) return;
  catchUp();
  crtc_[crtcIndex_] = value;
  ++textChanges_;
}

void Vga::renderTo(std::uint32_t target) {
  assert(target <= kDotsPerFrame);
  if (!drawing_) {
    drawn_ = std::max(drawn_, target);
    return;
  }
  while (drawn_ < target) {
    const std::uint32_t line = drawn_ / kDotsPerLine;
    const std::uint32_t lineStart = line * kDotsPerLine;
    // The two scan lines of a pixel row, both passed with nothing changed
    // between them, are drawn in one pass: the second costs only stores.
    if (drawn_ == lineStart && target >= lineStart + 2 * kDotsPerLine &&
        line + 1 < kVisibleLines) {
      drawn_ = lineStart + (renderLinePair(line) ? 2 : 1) * kDotsPerLine;
      continue;
    }
    const std::uint32_t to = std::min(target, lineStart + kDotsPerLine);
    renderLineSpan(line, drawn_ - lineStart, to - lineStart);
    drawn_ = to;
  }
}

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
  if (inBottomWindow_) {
    lineAddress_ = kUnit * rowUnits * ((line - bottomStartLine_) / rowHeight);
  } else {
    lineAddress_ = (kUnit * (latchedStart_ + rowUnits * (line / rowHeight))) % kDisplayAddressSpace;
  }
}

bool Vga::renderLinePair(std::uint32_t line) {
  if (mode_ == Mode::Text) {
    for (std::uint32_t l = line; l < line + 2; ++l) {
      renderTextSpan(l, l + Frame::kBorderTop, 0, kDotsPerLine);
    }
    return true;
  }
  if (mode_ != Mode::Graphics) return true;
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

void Vga::setDacRgb(std::uint8_t index, std::uint32_t rgb) {
  const bool differed = dacRgb_[index] != keyedDac_[index];
  dacRgb_[index] = rgb;
  const bool differs = rgb != keyedDac_[index];
  dacDiffers_ = dacDiffers_ + differs - differed;
}

void Vga::renderLineSpan(std::uint32_t line, std::uint32_t fromDot, std::uint32_t toDot) {
  if (mode_ == Mode::None) return;
  std::uint32_t row;
  if (line < kBlankStartLine) {
    row = line + Frame::kBorderTop;
  } else if (line >= kTopBorderLine) {
    row = line - kTopBorderLine;
  } else {
    return;
  }
  if (mode_ == Mode::Text) {
    renderTextSpan(line, row, fromDot, toDot);
    return;
  }
  // Pixel c of the output line covers dots 2c and 2c + 1 and is drawn once
  // the beam reaches its first dot.
  const std::uint32_t c0 = std::min<std::uint32_t>((fromDot + 1) / 2, Frame::kWidth);
  const std::uint32_t c1 = std::min<std::uint32_t>((toDot + 1) / 2, Frame::kWidth);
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
  constexpr std::uint32_t kActiveBegin = Frame::kBorderLeft;
  constexpr std::uint32_t kActiveEnd = Frame::kBorderLeft + Frame::kActiveWidth;
  std::uint32_t* out = &frame_.pixels[row * Frame::kWidth];
  std::uint32_t* twin = alsoNextRow ? out + Frame::kWidth : nullptr;
  const std::uint32_t border = dacRgb_[0];
  const std::uint32_t a0 = std::clamp(c0, kActiveBegin, kActiveEnd);
  const std::uint32_t a1 = std::clamp(c1, kActiveBegin, kActiveEnd);
  // Both lines of the row held the same pixels: the twin changes with the
  // first and need not be compared.
  const bool same = twin != nullptr && pairEqual_[row];
  unsigned changed = 0;
  auto fill = [&](std::uint32_t from, std::uint32_t to) {
    if (from >= to) return;
    if (FillPixels(out + from, to - from, border)) changed |= kFirstLineChanged;
    if (twin != nullptr && FillPixels(twin + from, to - from, border)) changed |= kTwinLineChanged;
  };
  fill(c0, std::min(c1, kActiveBegin));
  const std::uint32_t first = address + (a0 - kActiveBegin);
  if (first + (a1 - a0) <= kDisplayAddressSpace) {
    if (same) {
      changed |= ComposePixels<true, false>(memory_ + first, dacRgb_.data(), a1 - a0, out + a0,
                                            twin + a0);
    } else if (twin != nullptr) {
      changed |= ComposePixels<true>(memory_ + first, dacRgb_.data(), a1 - a0, out + a0, twin + a0);
    } else {
      changed |= ComposePixels<false>(memory_ + first, dacRgb_.data(), a1 - a0, out + a0, nullptr);
    }
  } else {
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
  }
  fill(std::max(c0, kActiveEnd), c1);
  if (twin != nullptr) {
    pairEqual_[row] = true;
  } else {
    pairEqual_[row] = false;
    if (row > 0) pairEqual_[row - 1] = false;
  }
  if ((changed & kFirstLineChanged) != 0) frame_.changedRows[row] = 1;
  if ((changed & kTwinLineChanged) != 0) frame_.changedRows[row + 1] = 1;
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
  if (line >= kVisibleLines) {
    if (FillPixels(out + c0, c1 - c0, border)) frame_.changedRows[row] = 1;
    return;
  }
  const std::uint32_t rowHeight = (crtc_[crtc::kMaxScanLine] & crtc::kMaxScanLineRowHeight) + 1u;
  const std::uint32_t glyphLine = line % rowHeight;
  const std::uint32_t cellsPerRow = 2u * crtc_[crtc::kOffset];
  const std::uint32_t firstCell = latchedStart_ + cellsPerRow * (line / rowHeight);
  const std::uint32_t cursorCell = static_cast<std::uint32_t>(crtc_[crtc::kCursorLocationHigh] << 8 |
                                                              crtc_[crtc::kCursorLocationLow]);
  const bool cursorLine = (crtc_[crtc::kCursorStart] & crtc::kCursorStartOff) == 0 &&
                          glyphLine >= (crtc_[crtc::kCursorStart] & crtc::kCursorScanLine) &&
                          glyphLine <= (crtc_[crtc::kCursorEnd] & crtc::kCursorScanLine) &&
                          (frame_.number / kCursorBlinkFrames) % 2 == 0;
  const bool blinkShown = (frame_.number / kCharacterBlinkFrames) % 2 == 0;
  const auto phases = static_cast<std::uint8_t>((cursorLine ? 1 : 0) | (blinkShown ? 2 : 0));
  TextLine& drawnAs = textLines_[line];
  if (c0 == 0 && c1 == kWidth) {
    if (drawnAs.changes == textChanges_ && drawnAs.phases == phases) return;  // as it is
    drawnAs = {textChanges_, phases};
  } else {
    drawnAs = TextLine{};
  }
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
    if ((attribute & kBlinkBit) != 0 && !blinkShown) dots = 0;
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
}

}  // namespace td
