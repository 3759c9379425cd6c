// The way into the emulated hardware, as on the real machine: I/O ports and
// the video memory at segment 0xA000. The display operations and the effects
// reach the hardware only through this interface.
#pragma once

#include <cstdint>

namespace td {

class Bus {
 public:
  virtual ~Bus() = default;
  virtual void out(std::uint16_t port, std::uint8_t value) = 0;
  virtual std::uint8_t in(std::uint16_t port) = 0;
  // A byte store to A000:offset.
  virtual void writeVideo(std::uint16_t offset, std::uint8_t value) = 0;
};

}  // namespace td
