/*
 * Turns display requests into VGA port writes over the bus and keeps nothing between calls. Write
 * sequences are built in a local array and handed over through outRun, which preserves their order
 * and the cost of each write. The CRTC registers share one index port, so each routine selects its
 * register before using the data port and leaves its last selection behind.
 */
#include "display/display_ops.h"

#include <array>

#include "assets/base_palette.h"
#include "vga/vga_ports.h"

namespace td {

using namespace crtc;

namespace {

// The writes of one DAC entry: its index, then red, green and blue. The
// routines that set many entries give the bus all their writes as one run.
constexpr int kDacEntryWrites = 4;

// Fills four slots starting at `to` and returns the slot after them, so calls chain through one
// growing run; the caller must provide the room. The index goes first because the DAC takes the
// three data writes after it as red, green and blue.
bus::PortWrite* PutDacColor(bus::PortWrite* to, std::uint8_t index, std::uint8_t red,
                            std::uint8_t green, std::uint8_t blue) {
  to[0] = {vga_port::kDacWriteIndex, index};
  to[1] = {vga_port::kDacData, red};
  to[2] = {vga_port::kDacData, green};
  to[3] = {vga_port::kDacData, blue};
  return to + kDacEntryWrites;
}

}  // namespace

void UploadBasePalette(bus::Bus& bus) {
  std::array<bus::PortWrite, 256 * kDacEntryWrites> writes;
  bus::PortWrite* to = writes.data();
  for (int i = 0; i < 256; ++i) {
    const Rgb6& c = BasePalette[static_cast<std::size_t>(i)];
    to = PutDacColor(to, static_cast<std::uint8_t>(i), c.r, c.g, c.b);
  }
  bus.outRun(writes);
}

void WaitVerticalRetrace(bus::Bus& bus) {
  bus.pollUntil(vga_port::kInputStatus1, kVerticalRetraceBit, kVerticalRetraceBit);
}

void SetDacColor(bus::Bus& bus, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                 std::uint8_t blue) {
  std::array<bus::PortWrite, kDacEntryWrites> writes;
  PutDacColor(writes.data(), index, red, green, blue);
  bus.outRun(writes);
}

void SetSplitLine(bus::Bus& bus, std::int16_t line) {
  const auto bits = static_cast<std::uint16_t>(line);
  WaitVerticalRetrace(bus);
  const bus::PortWrite lineCompare[] = {{CrtcIndexPort, kLineCompare},
                                        {vga_port::kCrtcData, static_cast<std::uint8_t>(bits & 0xFF)},
                                        {CrtcIndexPort, kOverflow}};
  bus.outRun(lineCompare);
  // This register also holds bits of other vertical timings, so it is read, changed in one bit and
  // written back. The read depends on the index selected at the end of the run before it.
  std::uint8_t overflow = bus.in(vga_port::kCrtcData);
  overflow = static_cast<std::uint8_t>((overflow & ~kOverflowLineCompare8) |
                                       ((bits >> 4) & kOverflowLineCompare8));
  const bus::PortWrite overflowThenIndex[] = {{vga_port::kCrtcData, overflow},
                                              {CrtcIndexPort, kMaxScanLine}};
  bus.outRun(overflowThenIndex);
  const std::uint8_t maxScanLine = bus.in(vga_port::kCrtcData);
  bus.out(vga_port::kCrtcData, static_cast<std::uint8_t>(maxScanLine & ~kMaxScanLineCompare9));
}

void SetStartAddress(bus::Bus& bus, std::uint16_t address) {
  const bus::PortWrite writes[] = {{CrtcIndexPort, kStartAddressLow},
                                   {vga_port::kCrtcData, static_cast<std::uint8_t>(address & 0xFF)},
                                   {CrtcIndexPort, kStartAddressHigh},
                                   {vga_port::kCrtcData, static_cast<std::uint8_t>(address >> 8)}};
  bus.outRun(writes);
}

void ResetDisplayWindow(bus::Bus& bus) {
  // The start address goes out before the wait inside SetSplitLine, so it does not have to wait a
  // further frame behind the split.
  SetStartAddress(bus, 0);
  SetSplitLine(bus, kNoSplitLine);
}

void PulseBackground(bus::Bus& bus, std::uint8_t red, std::uint8_t green) {
  // SetDacColor(1, ...) and SetDacColor(0, ...) for each step, as one run.
  std::array<bus::PortWrite, 2 * 128 * kDacEntryWrites> writes;
  bus::PortWrite* to = writes.data();
  const auto step = [&](int blue) {
    to = PutDacColor(to, 1, red, green, static_cast<std::uint8_t>(blue));
    to = PutDacColor(to, 0, red, green, static_cast<std::uint8_t>(blue));
  };
  // 63 is visited by both loops, giving 64 steps each and exactly filling the 1,024 slots;
  // changing a range means resizing the array.
  for (int blue = 0; blue <= 63; ++blue) step(blue);
  for (int blue = 63; blue >= 0; --blue) step(blue);
  bus.outRun(writes);
}

}  // namespace td
