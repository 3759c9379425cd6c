#include "machine/machine.h"

namespace td {

void Machine::out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kSystemControlPort:
      vga.advance(vga.profile().portWriteDots);
      systemControl.write(value);
      return;
    default:
      vga.out(port, value);  // VGA ports; the rest are ignored there
  }
}

std::uint8_t Machine::in(std::uint16_t port) {
  switch (port) {
    case kKeyboardDataPort:
      vga.advance(vga.profile().portReadDots);
      return keyboard.lastScanCode();
    case kSystemControlPort:
      vga.advance(vga.profile().portReadDots);
      return systemControl.read();
    default:
      return vga.in(port);
  }
}

}  // namespace td
