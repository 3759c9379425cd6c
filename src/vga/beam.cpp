// The beam and its events: the clock every bus access moves on, the three
// events of a frame (the blank start, where the frame is finished and goes
// to the sink; the retrace end, where the start address is latched; the
// frame's end), input status 1 and the polls on it, and the catch-up
// drawing that draws what the beam has passed, a line pair or a part of a
// line at a time, in mode 13h (mode13h_lines.cpp) or text mode
// (text_lines.cpp).
#include "vga/vga.h"

#include <algorithm>
#include <cassert>

namespace td {

namespace {

using namespace vga_timing;

constexpr std::uint32_t kBlankStartDot = kBlankStartLine * kDotsPerLine;
constexpr std::uint32_t kRetraceEndDot = kRetraceEndLine * kDotsPerLine;

}  // namespace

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

void Vga::renderTo(std::uint32_t target) {
  assert(target <= kDotsPerFrame);
  if (!drawing_) {
    drawn_ = std::max(drawn_, target);
    return;
  }
  if (lineDacChangeCount_ != 0 && drawn_ < target) drawLineWithDacChanges(target);
  while (drawn_ < target) {
    const std::uint32_t line = drawn_ / kDotsPerLine;
    const std::uint32_t lineStart = line * kDotsPerLine;
    // The two scan lines of a pixel row, both passed with nothing changed
    // between them, are drawn in one pass: the second costs only stores.
    if (drawn_ == lineStart && target >= lineStart + 2 * kDotsPerLine &&
        line + 1 < kVisibleLines) {
      // In mode 13h the pairs up to the target in one loop.
      if (mode_ == Mode::Graphics) {
        drawn_ = drawMode13hPairs(line, target / kDotsPerLine) * kDotsPerLine;
      } else {
        if (mode_ == Mode::Text) renderTextLinePair(line);
        drawn_ = lineStart + 2 * kDotsPerLine;
      }
      continue;
    }
    const std::uint32_t to = std::min(target, lineStart + kDotsPerLine);
    renderLineSpan(line, drawn_ - lineStart, to - lineStart);
    drawn_ = to;
  }
}

void Vga::renderTextLinePair(std::uint32_t line) {
  for (std::uint32_t l = line; l < line + 2; ++l) {
    renderTextSpan(l, l + Frame::kBorderTop, 0, kDotsPerLine);
  }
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
  drawMode13hSpan(line, row, fromDot, toDot);
}

}  // namespace td
