// The way into the emulated hardware, as on the real machine: I/O ports and
// the video memory at segments 0xA000 (graphics) and 0xB800 (text). The
// display operations, the effects and the BIOS's text services reach the
// hardware only through this interface.
#pragma once

#include <cstdint>
#include <span>

namespace td::bus {

// One OUT: `value` to `port`.
struct PortWrite {
  std::uint16_t port;
  std::uint8_t value;
  friend bool operator==(const PortWrite&, const PortWrite&) = default;
};

class Bus {
 public:
  virtual ~Bus() = default;
  virtual void out(std::uint16_t port, std::uint8_t value) = 0;
  // OUTs back to back, in order: a string output (REP OUTSB, one port
  // write a byte, each with its own cost) or a routine's writes in a row,
  // such as a DAC entry's index and its three levels. Called by the display
  // operations and the BIOS's text services. This loop is the definition; a
  // bus may run the writes without a call each, provided that what can be
  // observed stays the same: each write costs its own beam time and lands
  // where the beam is, and the events between them happen at the same
  // moments.
  virtual void outRun(std::span<const PortWrite> writes) {
    for (const PortWrite& w : writes) out(w.port, w.value);
  }
  virtual std::uint8_t in(std::uint16_t port) = 0;
  // A byte store to A000:offset.
  virtual void writeVideo(std::uint16_t offset, std::uint8_t value) = 0;
  // A byte store to and a byte load from B800:offset.
  virtual void writeTextVideo(std::uint16_t offset, std::uint8_t value) = 0;
  virtual std::uint8_t readTextVideo(std::uint16_t offset) = 0;

  // Reads `port` until (value & mask) == want and returns the value that
  // matched: a polling loop such as a retrace wait. Called by the display
  // operations. This loop is the definition; a bus that can tell in advance
  // which read will match may skip the reads before it, provided that what
  // can be observed stays the same: every read's cost is spent and the
  // events that the reads would have passed happen at the same moments.
  virtual std::uint8_t pollUntil(std::uint16_t port, std::uint8_t mask, std::uint8_t want) {
    for (;;) {
      const std::uint8_t value = in(port);
      if ((value & mask) == want) return value;
    }
  }
};

}  // namespace td::bus
