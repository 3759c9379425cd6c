// The VGA's ports (colour addressing) and the CRTC registers the demo uses,
// shared by the emulated card and the display operations that drive it.
#pragma once

#include <cstdint>

namespace td {

namespace vga_port {
inline constexpr std::uint16_t kDacWriteIndex = 0x3C8;
inline constexpr std::uint16_t kDacData = 0x3C9;  // red, green, blue in turn
inline constexpr std::uint16_t kCrtcIndex = 0x3D4;
inline constexpr std::uint16_t kCrtcData = 0x3D5;
inline constexpr std::uint16_t kInputStatus1 = 0x3DA;
}  // namespace vga_port

// Input status 1.
inline constexpr std::uint8_t kDisplayDisabledBit = 0x01;  // border or blanking
inline constexpr std::uint8_t kVerticalRetraceBit = 0x08;

namespace crtc {
inline constexpr std::uint8_t kOverflow = 0x07;     // bit 4: line compare bit 8
inline constexpr std::uint8_t kMaxScanLine = 0x09;  // bit 6: line compare bit 9;
                                                    // bits 0..4: scan lines per row - 1
inline constexpr std::uint8_t kStartAddressHigh = 0x0C;
inline constexpr std::uint8_t kStartAddressLow = 0x0D;
inline constexpr std::uint8_t kLineCompare = 0x18;  // line compare bits 0..7
}  // namespace crtc

}  // namespace td
