// The card's registers and ports: the BIOS mode sets, the port writes and
// reads the program makes (the DAC, the CRTC), and its stores to video
// memory. Each access first moves the beam on by its cost (beam.cpp); one
// that can change what the beam has passed draws that first (catchUp), so
// it lands on the pixel where it happened.
#include "vga/vga.h"

#include <algorithm>

namespace td {

namespace {

using namespace vga_timing;

constexpr std::uint32_t kBlankStartDot = kBlankStartLine * kDotsPerLine;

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

// The BIOS's DAC entries 0..63 for text mode: the 64 colours of six bits
// rgbRGB, capital letters two thirds of the level, small ones one third.
constexpr Rgb6 TextDacEntry(int i) {
  const auto level = [i](int high, int low) {
    return static_cast<std::uint8_t>(((i >> high) & 1) * 42 + ((i >> low) & 1) * 21);
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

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
  lineDacChangeCount_ = 0;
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
  for (int i = 0; i < 256; ++i) setDacRgb(static_cast<std::uint8_t>(i), 0);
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
  for (std::size_t i = 0; i < dac_.size(); ++i) {
    setDacRgb(static_cast<std::uint8_t>(i), DacToRgb(dac_[i]));
  }
  startMode(Mode::Text);
}

std::uint16_t Vga::startAddressRegister() const {
  return static_cast<std::uint16_t>((crtc_[crtc::kStartAddressHigh] << 8) |
                                    crtc_[crtc::kStartAddressLow]);
}

void Vga::out(std::uint16_t port, std::uint8_t value) {
  // The beam moves on as in spend(); the rare crossing of a frame event
  // goes out of line with the write, so that the usual write keeps no
  // registers across a call.
  elapsed_ += profile_.portWriteDots;
  beam_ += profile_.portWriteDots;
  if (beam_ >= nextEvent_) [[unlikely]] {
    outAfterEvents(port, value);
    return;
  }
  writePort(port, value);
}

void Vga::setDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                      std::uint8_t blue) {
  // The DAC has collected red, green and blue: it writes the entry and
  // moves its write index on to the next one. What the beam has passed is
  // drawn first where it may show the entry and the entry's colour
  // changes, or in a visible line kept to be drawn with the line.
  const Rgb6 colour{red, green, blue};
  const std::uint32_t rgb = DacToRgb(colour);
  if (rgb != dacRgb_[index]) drawBeforeDacWrite(index, rgb);
  dac_[index] = colour;
  setDacRgb(index, rgb);
  ++textChanges_;
  dacWriteIndex_ = static_cast<std::uint8_t>(index + 1);
  dacComponent_ = 0;
}

void Vga::outRun(std::span<const bus::PortWrite> writes) {
  // Each write as out() makes it. The beam is counted in registers and
  // stored for the write's own use, not loaded back: nothing but passing an
  // event moves it.
  const std::uint32_t dots = profile_.portWriteDots;
  std::uint32_t beam = beam_;
  std::uint64_t elapsed = elapsed_;
  const bus::PortWrite* w = writes.data();
  const bus::PortWrite* const end = w + writes.size();
  while (w != end) {
    // A DAC entry's four writes, its index, red, green and blue, with no
    // frame event among them: the first three only set the DAC's own
    // state, so the entry is written with the fourth, at its beam, as the
    // writes one at a time write it.
    if (end - w >= 4 && w[0].port == vga_port::kDacWriteIndex && w[1].port == vga_port::kDacData &&
        w[2].port == vga_port::kDacData && w[3].port == vga_port::kDacData &&
        beam + 4 * dots < nextEvent_) {
      beam += 4 * dots;
      elapsed += 4 * dots;
      beam_ = beam;
      elapsed_ = elapsed;
      setDacEntry(w[0].value, static_cast<std::uint8_t>(w[1].value & 0x3F),
                  static_cast<std::uint8_t>(w[2].value & 0x3F),
                  static_cast<std::uint8_t>(w[3].value & 0x3F));
      w += 4;
      continue;
    }
    beam += dots;
    elapsed += dots;
    beam_ = beam;
    elapsed_ = elapsed;
    if (beam >= nextEvent_) [[unlikely]] {
      passEvents();
      beam = beam_;
    }
    writePort(w->port, w->value);
    ++w;
  }
}

void Vga::outAfterEvents(std::uint16_t port, std::uint8_t value) {
  passEvents();
  writePort(port, value);
}

void Vga::writePort(std::uint16_t port, std::uint8_t value) {
  // The DAC's data port first, and only its third write out of line: a
  // palette upload or sweep is three data writes an entry, the index once.
  if (port == vga_port::kDacData) {
    const auto level = static_cast<std::uint8_t>(value & 0x3F);
    if (dacComponent_ == 2) {
      writeDacEntry(level);
    } else if (dacComponent_++ == 0) {
      dacLatch_ = level;
    } else {
      dacLatch_ = static_cast<std::uint16_t>(dacLatch_ | level << 8);
    }
    return;
  }
  switch (port) {
    case vga_port::kDacWriteIndex:
      dacWriteIndex_ = value;
      dacComponent_ = 0;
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
  if (memory_[offset & kTextMemoryMask] == value) return;
  catchUp();
  memory_[offset & kTextMemoryMask] = value;
  noteTextWrite(offset);
}

std::uint8_t Vga::readTextVideo(std::uint16_t offset) {
  spend(profile_.videoWriteDots);  // a read takes as long as a write
  if (mode_ != Mode::Text) return 0xFF;
  return memory_[offset & kTextMemoryMask];
}

void Vga::writeDacEntry(std::uint8_t blue) {
  setDacEntry(dacWriteIndex_, static_cast<std::uint8_t>(dacLatch_ & 0xFF),
              static_cast<std::uint8_t>(dacLatch_ >> 8), blue);
}

void Vga::setDacRgb(std::uint8_t index, std::uint32_t rgb) {
  const bool differed = dacRgb_[index] != keyedDac_[index];
  dacRgb_[index] = rgb;
  dacPlanes_.set(index, rgb);
  const bool differs = rgb != keyedDac_[index];
  dacDiffers_ = dacDiffers_ + differs - differed;
}

void Vga::writeCrtc(std::uint8_t value) {
  if (crtcIndex_ >= kCrtcRegisters) return;
  catchUp();
  crtc_[crtcIndex_] = value;
  switch (crtcIndex_) {
    case crtc::kCursorStart:
    case crtc::kCursorEnd:
    case crtc::kCursorLocationHigh:
    case crtc::kCursorLocationLow:
      break;  // the cursor is part of each line's key
    case crtc::kStartAddressHigh:
    case crtc::kStartAddressLow:
      break;  // shows when latched
    default:
      ++textChanges_;
  }
}

}  // namespace td
