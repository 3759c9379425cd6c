/*
 * Keeps no cursor or screen copy of its own: each call works on the CRTC registers and text memory
 * through the bus. Teletype ties the rest together: it reads the cursor, writes or moves, scrolls
 * if the row ran off the bottom, and stores the cursor last.
 */
#include "machine/text_bios.h"

#include <cassert>

#include "vga/vga_ports.h"

namespace td::bios {

namespace {

constexpr std::uint8_t kBell = 0x07;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;

std::uint8_t ReadCrtc(bus::Bus& bus, std::uint8_t index) {
  bus.out(CrtcIndexPort, index);
  return bus.in(vga_port::kCrtcData);
}

void WriteCrtc(bus::Bus& bus, std::uint8_t index, std::uint8_t value) {
  // The index must come first, as it selects the register that the data write reaches.
  const bus::PortWrite writes[] = {{CrtcIndexPort, index}, {vga_port::kCrtcData, value}};
  bus.outRun(writes);
}

// A cell is two bytes, the character and then its attribute; row 24, column 79 lies at 2 * 1999 =
// 3998.
std::uint16_t CellOffset(int row, int column) {
  return static_cast<std::uint16_t>(2 * (row * kTextColumns + column));
}

}  // namespace

CursorPosition ReadCursor(bus::Bus& bus) {
  const int cell = ReadCrtc(bus, crtc::kCursorLocationHigh) << 8 |
                   ReadCrtc(bus, crtc::kCursorLocationLow);
  // The registers can hold a location beyond the 2000 cells; it is clamped to the last cell so
  // that callers can index with it.
  if (cell >= kTextRows * kTextColumns) return {kTextRows - 1, kTextColumns - 1};
  return {cell / kTextColumns, cell % kTextColumns};
}

void SetCursor(bus::Bus& bus, CursorPosition at) {
  assert(at.row >= 0 && at.row < kTextRows && at.column >= 0 && at.column < kTextColumns);
  const int cell = at.row * kTextColumns + at.column;
  WriteCrtc(bus, crtc::kCursorLocationHigh, static_cast<std::uint8_t>(cell >> 8));
  WriteCrtc(bus, crtc::kCursorLocationLow, static_cast<std::uint8_t>(cell & 0xFF));
}

void ScrollUp(bus::Bus& bus, int lines) {
  if (lines <= 0 || lines > kTextRows) lines = kTextRows;
  // Runs from the top down, so each source row is read before it is overwritten.
  for (int row = 0; row < kTextRows; ++row) {
    const int from = row + lines;
    for (int column = 0; column < kTextColumns; ++column) {
      const std::uint16_t to = CellOffset(row, column);
      if (from < kTextRows) {
        const std::uint16_t source = CellOffset(from, column);
        bus.writeTextVideo(to, bus.readTextVideo(source));
        bus.writeTextVideo(static_cast<std::uint16_t>(to + 1),
                           bus.readTextVideo(static_cast<std::uint16_t>(source + 1)));
      } else {
        bus.writeTextVideo(to, ' ');
        bus.writeTextVideo(static_cast<std::uint16_t>(to + 1), kNormalAttribute);
      }
    }
  }
}

void Teletype(bus::Bus& bus, std::uint8_t character) {
  CursorPosition at = ReadCursor(bus);
  switch (character) {
    case kBell:
      return;
    case kBackspace:
      if (at.column > 0) --at.column;
      break;
    case kCarriageReturn:
      at.column = 0;
      break;
    case kLineFeed:
      ++at.row;
      break;
    default:
      bus.writeTextVideo(CellOffset(at.row, at.column), character);
      if (++at.column == kTextColumns) {
        at.column = 0;
        ++at.row;
      }
      break;
  }
  // The row can pass the end by one at most, so a single line of scrolling brings it back to 24.
  if (at.row == kTextRows) {
    ScrollUp(bus, 1);
    at.row = kTextRows - 1;
  }
  SetCursor(bus, at);
}

}  // namespace td::bios
