#include "vga/vga.h"

#include <algorithm>
#include <cassert>

#include "vga/compose.h"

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

}  // namespace

Vga::Vga(const MachineProfile& profile)
    : profile_(profile),
      memoryStore_(std::make_unique<std::array<std::uint8_t, kDisplayAddressSpace>>()),
      memory_(memoryStore_->data()),
      framePtr_(std::make_unique<Frame>()),
      frame_(*framePtr_) {
  memoryStore_->fill(0);
  resetCrtc();
  nextEvent_ = kBlankStartDot;
}

void Vga::resetCrtc() {
  std::copy(kMode13hCrtc.begin(), kMode13hCrtc.end(), crtc_.begin());
  crtcIndex_ = 0;
  latchedStart_ = 0;
}

void Vga::enterMode13h() {
  std::fill(memory_, memory_ + kVideoMemorySize, std::uint8_t{0});
  resetCrtc();
  // The BIOS would load its default colours here; the demo uploads its own
  // palette straight after the mode set, so the DAC simply starts black.
  dac_.fill(Rgb6{});
  dacRgb_.fill(0);
  dacWriteIndex_ = 0;
  dacComponent_ = 0;
  beam_ = 0;
  nextEvent_ = kBlankStartDot;
  drawn_ = 0;
  setupLine_ = ~0u;
  inBottomWindow_ = false;
  frame_.pixels.fill(0);
  frame_.number = 0;
  mode13h_ = true;
}

void Vga::enterTextMode() { mode13h_ = false; }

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
      latchedStart_ = startAddressRegister();
      nextEvent_ = kDotsPerFrame;
    } else {
      renderTo(kDotsPerFrame);
      drawn_ = 0;
      target -= kDotsPerFrame;
      nextEvent_ = kBlankStartDot;
    }
  }
  beam_ = target;
}

void Vga::finishFrame() {
  renderTo(kBlankStartDot);
  if (!mode13h_) return;
  frame_.startAddress = latchedStart_;
  frame_.lineCompare = lineCompare();
  if (sink_ != nullptr) sink_->frameDone(frame_);
  ++frame_.number;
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
      break;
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
  if (port != vga_port::kInputStatus1 || step == 0) return Bus::pollUntil(port, mask, want);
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
  catchUp();
  memory_[offset] = value;
}

void Vga::writeDacData(std::uint8_t value) {
  // The DAC collects red, green and blue, then writes the entry and moves
  // its write index on to the next one.
  dacLatch_[dacComponent_] = static_cast<std::uint8_t>(value & 0x3F);
  if (++dacComponent_ < 3) return;
  catchUp();
  const Rgb6 colour{dacLatch_[0], dacLatch_[1], dacLatch_[2]};
  dac_[dacWriteIndex_] = colour;
  dacRgb_[dacWriteIndex_] = DacToRgb(colour);
  ++dacWriteIndex_;
  dacComponent_ = 0;
}

void Vga::writeCrtc(std::uint8_t value) {
  if (crtcIndex_ >= kCrtcRegisters) return;
  catchUp();
  crtc_[crtcIndex_] = value;
}

void Vga::renderTo(std::uint32_t target) {
  assert(target <= kDotsPerFrame);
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

std::uint32_t* Vga::outputLine(std::uint32_t visibleLine) {
  return &frame_.pixels[(visibleLine + Frame::kBorderTop) * Frame::kWidth];
}

bool Vga::renderLinePair(std::uint32_t line) {
  if (!mode13h_) return true;
  beginLine(line);
  const std::uint32_t first = lineAddress_;
  std::uint32_t* out = outputLine(line);
  // Setting up the next line again when it is drawn alone changes nothing.
  beginLine(line + 1);
  if (lineAddress_ != first) {
    composeMode13hSpan(first, 0, Frame::kWidth, out, nullptr);
    return false;
  }
  composeMode13hSpan(first, 0, Frame::kWidth, out, out + Frame::kWidth);
  return true;
}

void Vga::renderLineSpan(std::uint32_t line, std::uint32_t fromDot, std::uint32_t toDot) {
  if (!mode13h_) return;
  std::uint32_t row;
  if (line < kBlankStartLine) {
    row = line + Frame::kBorderTop;
  } else if (line >= kTopBorderLine) {
    row = line - kTopBorderLine;
  } else {
    return;
  }
  // Pixel c of the output line covers dots 2c and 2c + 1 and is drawn once
  // the beam reaches its first dot.
  const std::uint32_t c0 = std::min<std::uint32_t>((fromDot + 1) / 2, Frame::kWidth);
  const std::uint32_t c1 = std::min<std::uint32_t>((toDot + 1) / 2, Frame::kWidth);
  if (c0 >= c1) return;
  std::uint32_t* out = &frame_.pixels[row * Frame::kWidth];
  if (line >= kVisibleLines) {
    std::fill(out + c0, out + c1, dacRgb_[0]);
    return;
  }
  if (setupLine_ != line) beginLine(line);
  composeMode13hSpan(lineAddress_, c0, c1, out, nullptr);
}

void Vga::composeMode13hSpan(std::uint32_t address, std::uint32_t c0, std::uint32_t c1,
                             std::uint32_t* out, std::uint32_t* twin) {
  constexpr std::uint32_t kActiveBegin = Frame::kBorderLeft;
  constexpr std::uint32_t kActiveEnd = Frame::kBorderLeft + Frame::kActiveWidth;
  const std::uint32_t border = dacRgb_[0];
  const std::uint32_t a0 = std::clamp(c0, kActiveBegin, kActiveEnd);
  const std::uint32_t a1 = std::clamp(c1, kActiveBegin, kActiveEnd);
  auto fill = [&](std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t c = from; c < to; ++c) out[c] = border;
    if (twin != nullptr) std::fill(twin + from, twin + to, border);
  };
  fill(c0, std::min(c1, kActiveBegin));
  const std::uint32_t first = address + (a0 - kActiveBegin);
  if (first + (a1 - a0) <= kDisplayAddressSpace) {
    if (twin != nullptr) {
      ComposePixels<true>(memory_ + first, dacRgb_.data(), a1 - a0, out + a0, twin + a0);
    } else {
      ComposePixels<false>(memory_ + first, dacRgb_.data(), a1 - a0, out + a0, nullptr);
    }
  } else {
    // The window runs past the end of the display address space.
    for (std::uint32_t c = a0; c < a1; ++c) {
      out[c] = dacRgb_[memory_[(address + (c - kActiveBegin)) % kDisplayAddressSpace]];
      if (twin != nullptr) twin[c] = out[c];
    }
  }
  fill(std::max(c0, kActiveEnd), c1);
}

}  // namespace td
