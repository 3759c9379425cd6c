#include "display/display_ops.h"

#include "assets/base_palette.h"
#include "vga/vga_ports.h"

namespace td {

using namespace crtc;

void UploadBasePalette(bus::Bus& bus) {
  for (int i = 0; i < 256; ++i) {
    const Rgb6& c = BasePalette[static_cast<std::size_t>(i)];
    bus.out(vga_port::kDacWriteIndex, static_cast<std::uint8_t>(i));
    bus.out(vga_port::kDacData, c.r);
    bus.out(vga_port::kDacData, c.g);
    bus.out(vga_port::kDacData, c.b);
  }
}

void WaitVerticalRetrace(bus::Bus& bus) {
  bus.pollUntil(vga_port::kInputStatus1, kVerticalRetraceBit, kVerticalRetraceBit);
}

void SetDacColor(bus::Bus& bus, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                 std::uint8_t blue) {
  bus.out(vga_port::kDacWriteIndex, index);
  bus.out(vga_port::kDacData, red);
  bus.out(vga_port::kDacData, green);
  bus.out(vga_port::kDacData, blue);
}

void SetSplitLine(bus::Bus& bus, std::int16_t line) {
  const auto bits = static_cast<std::uint16_t>(line);
  WaitVerticalRetrace(bus);
  bus.out(CrtcIndexPort, kLineCompare);
  bus.out(vga_port::kCrtcData, static_cast<std::uint8_t>(bits & 0xFF));
  bus.out(CrtcIndexPort, kOverflow);
  std::uint8_t overflow = bus.in(vga_port::kCrtcData);
  overflow = static_cast<std::uint8_t>((overflow & ~kOverflowLineCompare8) |
                                       ((bits >> 4) & kOverflowLineCompare8));
  bus.out(vga_port::kCrtcData, overflow);
  bus.out(CrtcIndexPort, kMaxScanLine);
  const std::uint8_t maxScanLine = bus.in(vga_port::kCrtcData);
  bus.out(vga_port::kCrtcData, static_cast<std::uint8_t>(maxScanLine & ~kMaxScanLineCompare9));
}

void SetStartAddress(bus::Bus& bus, std::uint16_t address) {
  bus.out(CrtcIndexPort, kStartAddressLow);
  bus.out(vga_port::kCrtcData, static_cast<std::uint8_t>(address & 0xFF));
  bus.out(CrtcIndexPort, kStartAddressHigh);
  bus.out(vga_port::kCrtcData, static_cast<std::uint8_t>(address >> 8));
}

void ResetDisplayWindow(bus::Bus& bus) {
  SetStartAddress(bus, 0);
  SetSplitLine(bus, kNoSplitLine);
}

void PulseBackground(bus::Bus& bus, std::uint8_t red, std::uint8_t green) {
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
