#include "display/display_ops.h"

#include "assets/base_palette.h"
#include "vga/vga_ports.h"

namespace td {

using namespace crtc;

void UploadBasePalette(Bus& bus) {
  for (int i = 0; i < 256; ++i) {
    const Rgb6& c = BasePalette[static_cast<std::size_t>(i)];
    bus.out(vga_port::kDacWriteIndex, static_cast<std::uint8_t>(i));
    bus.out(vga_port::kDacData, c.r);
    bus.out(vga_port::kDacData, c.g);
    bus.out(vga_port::kDacData, c.b);
  }
}

void WaitVerticalRetrace(Bus& bus) {
  while ((bus.in(vga_port::kInputStatus1) & kVerticalRetraceBit) == 0) {
  }
}

void SetDacColor(Bus& bus, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                 std::uint8_t blue) {
  bus.out(vga_port::kDacWriteIndex, index);
  bus.out(vga_port::kDacData, red);
  bus.out(vga_port::kDacData, green);
  bus.out(vga_port::kDacData, blue);
}

void WritePort(Bus& bus, std::uint16_t port, std::uint8_t value) { bus.out(port, value); }

void SetSplitLine(Bus& bus, std::int16_t line) {
  const auto bits = static_cast<std::uint16_t>(line);
  WaitVerticalRetrace(bus);
  bus.out(vga_port::kCrtcIndex, kLineCompare);
  bus.out(vga_port::kCrtcData, static_cast<std::uint8_t>(bits & 0xFF));
  bus.out(vga_port::kCrtcIndex, kOverflow);
  std::uint8_t overflow = bus.in(vga_port::kCrtcData);
  overflow = static_cast<std::uint8_t>((overflow & ~0x10) | ((bits >> 4) & 0x10));
  bus.out(vga_port::kCrtcData, overflow);
  bus.out(vga_port::kCrtcIndex, kMaxScanLine);
  const std::uint8_t maxScanLine = bus.in(vga_port::kCrtcData);
  bus.out(vga_port::kCrtcData, static_cast<std::uint8_t>(maxScanLine & ~0x40));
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
