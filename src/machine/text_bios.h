// The BIOS's text services in mode 3 (interrupt 10h), done as the BIOS's own
// code did them: through the bus, on the text memory at B800 and the CRTC's
// cursor location registers, which are the only record of the cursor. Page
// 0 only, with the start address at 0. Used by the console in the window.
#pragma once

#include <cstdint>

#include "bus/bus.h"

namespace td::bios {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
// Light grey on black: the attribute of a blank cell after a mode set.
inline constexpr std::uint8_t kNormalAttribute = 0x07;

struct CursorPosition {
  int row = 0;     // 0..24
  int column = 0;  // 0..79
  friend constexpr bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

// Function 03h: where the cursor is, read back from the CRTC.
CursorPosition ReadCursor(bus::Bus& bus);
// Function 02h: moves the cursor.
void SetCursor(bus::Bus& bus, CursorPosition at);
// Function 06h over the whole screen: moves every line up by `lines` and
// blanks the lines that come free in light grey on black; 0 blanks all.
void ScrollUp(bus::Bus& bus, int lines);
// Function 0Eh: one character at the cursor. Carriage return goes to
// column 0, line feed one line down, backspace one column left (at most to
// column 0; nothing is erased), bell sounds nothing here; anything else is
// written into the cell, keeping its attribute, and the cursor moves on,
// to the next line after column 79. Moving below line 24 scrolls the
// screen up one line.
void Teletype(bus::Bus& bus, std::uint8_t character);

}  // namespace td::bios
