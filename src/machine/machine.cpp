/*
 * Splits port traffic by number between the keyboard, the system control port and the card.
 * Accesses handled here first advance the beam by the profile's cost, so they take emulated time
 * too; the rest go to the VGA.
 */
#include "machine/machine.h"

#include <algorithm>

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

void Machine::outRun(std::span<const bus::PortWrite> writes) {
  while (!writes.empty()) {
    const auto own = std::find_if(writes.begin(), writes.end(), [](const bus::PortWrite& w) {
      return w.port == kSystemControlPort;
    });
    // Writes ahead of the first one to port 0x61 go to the card as one stretch. Three VGA writes,
    // one to 0x61 and two more become a run of 3, one out and a run of 2.
    const auto toCard = static_cast<std::size_t>(own - writes.begin());
    if (toCard != 0) vga.outRun(writes.first(toCard));
    if (toCard == writes.size()) return;
    out(own->port, own->value);
    writes = writes.subspan(toCard + 1);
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

std::uint8_t Machine::pollUntil(std::uint16_t port, std::uint8_t mask, std::uint8_t want) {
  switch (port) {
    case kKeyboardDataPort:
    case kSystemControlPort:
      return bus::Bus::pollUntil(port, mask, want);
    default:
      return vga.pollUntil(port, mask, want);
  }
}

}  // namespace td
