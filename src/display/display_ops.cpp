#include "display/display_ops.h"

#include "assets/base_palette.h"

namespace td {

namespace {
constexpr std::uint16_t kDacWriteIndexPort = 0x3C8;
constexpr std::uint16_t kDacDataPort = 0x3C9;
constexpr std::uint16_t kInputStatus1Port = 0x3DA;
constexpr std::uint8_t kVerticalRetraceBit = 0x08;

// CRTC registers.
constexpr std::uint8_t kOverflow = 0x07;        // bit 4: line compare bit 8
constexpr std::uint8_t kMaxScanLine = 0x09;     // bit 6: line compare bit 9
constexpr std::uint8_t kStartAddressHigh = 0x0C;
constexpr std::uint8_t kStartAddressLow = 0x0D;
constexpr std::uint8_t kLineCompare = 0x18;     // line compare bits 0..7
}  // namespace

void UploadBasePalette(Bus& bus) {
  for (int i = 0; i < 256; ++i) {
    const Rgb6& c = BasePalette[static_cast<std::size_t>(i)];
    bus.out(kDacWriteIndexPort, static_cast<std::uint8_t>(i));
    bus.out(kDacDataPort, c.r);
    bus.out(kDacDataPort, c.g);
    bus.out(kDacDataPort, c.b);
  }
}

void WaitVerticalRetrace(Bus& bus) {
  while ((bus.in(kInputStatus1Port) & kVerticalRetraceBit) == 0) {
  }
}

void SetDacColor(Bus& bus, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                 std::uint8_t blue) {
  bus.out(kDacWriteIndexPort, index);
  bus.out(kDacDataPort, red);
  bus.out(kDacDataPort, green);
  bus.out(kDacDataPort, blue);
}

void WritePort(Bus& bus, std::uint16_t port, std::uint8_t value) { bus.out(port, value); }

void SetSplitLine(Bus& bus, std::int16_t line) {
  const auto bits = static_cast<std::uint16_t>(line);
  WaitVerticalRetrace(bus);
  bus.out(0x3D4, kLineCompare);
  bus.out(0x3D5, static_cast<std::uint8_t>(bits & 0xFF));
  bus.out(0x3D4, kOverflow);
  std::uint8_t overflow = bus.in(0x3D5);
  overflow = static_cast<std::uint8_t>((overflow & ~0x10) | ((bits >> 4) & 0x10));
  bus.out(0x3D5, overflow);
  bus.out(0x3D4, kMaxScanLine);
  const std::uint8_t maxScanLine = bus.in(0x3D5);
  bus.out(0x3D5, static_cast<std::uint8_t>(maxScanLine & ~0x40));
}

void SetStartAddress(Bus& bus, std::uint16_t address) {
  WritePort(bus, CrtcIndexPort, kStartAddressLow);
  WritePort(bus, CrtcIndexPort + 1, static_cast<std::uint8_t>(address & 0xFF));
  WritePort(bus, CrtcIndexPort, kStartAddressHigh);
  WritePort(bus, CrtcIndexPort + 1, static_cast<std::uint8_t>(address >> 8));
}

void ResetDisplayWindow(Bus& bus) {
  WritePort(bus, CrtcIndexPort, kStartAddressLow);
  WritePort(bus, CrtcIndexPort + 1, 0);
  WritePort(bus, CrtcIndexPort, kStartAddressHigh);
  WritePort(bus, CrtcIndexPort + 1, 0);
  SetSplitLine(bus, 400);
}

void PulseBackground(Bus& bus, std::uint8_t red, std::uint8_t green) {
  for (int blue = 0; blue <= 63; ++blue) {
    SetDacColor(bus, 1, red, green, static_cast<std::uint8_t>(blue));
    SetDacColor(bus, 0, red, green, static_cast<std::uint8_t>(blue));
  }
  for (int blue = 63; blue >= 0; --blue) {
    SetDacColor(bus, 1, red, green, static_cast<std::uint8_t>(blue));
    SetDacColor(bus, 0, red, green, static_cast<std::uint8_t>(blue));
  }
}

}  // namespace td
