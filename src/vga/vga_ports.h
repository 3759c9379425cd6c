// The VGA's ports (colour addressing), the CRTC registers and bits the
// program uses, and the mode 13h memory layout: what the emulated card, the
// display operations and the BIOS's text services that drive it agree on.
#pragma once

#include <cstdint>

#include "bus/video_memory.h"

namespace td {

// The CRTC index register in colour addressing; its data port is one above.
inline constexpr std::uint16_t CrtcIndexPort = 0x3D4;

namespace vga_port {
inline constexpr std::uint16_t kDacWriteIndex = 0x3C8;
inline constexpr std::uint16_t kDacData = 0x3C9;  // red, green, blue in turn
inline constexpr std::uint16_t kCrtcData = CrtcIndexPort + 1;
inline constexpr std::uint16_t kInputStatus1 = 0x3DA;
}  // namespace vga_port

// Input status 1.
inline constexpr std::uint8_t kDisplayDisabledBit = 0x01;  // border or blanking
inline constexpr std::uint8_t kVerticalRetraceBit = 0x08;

namespace crtc {
inline constexpr std::uint8_t kOverflow = 0x07;
inline constexpr std::uint8_t kOverflowLineCompare8 = 0x10;  // bit 4: line compare bit 8
inline constexpr std::uint8_t kMaxScanLine = 0x09;
inline constexpr std::uint8_t kMaxScanLineCompare9 = 0x40;  // bit 6: line compare bit 9
inline constexpr std::uint8_t kMaxScanLineRowHeight = 0x1F;  // bits 0..4: scan lines per row - 1
inline constexpr std::uint8_t kCursorStart = 0x0A;       // text mode: its first scan line
inline constexpr std::uint8_t kCursorStartOff = 0x20;    // bit 5: the cursor hidden
inline constexpr std::uint8_t kCursorScanLine = 0x1F;    // bits 0..4 of start and end
inline constexpr std::uint8_t kCursorEnd = 0x0B;         // text mode: its last scan line
inline constexpr std::uint8_t kStartAddressHigh = 0x0C;
inline constexpr std::uint8_t kStartAddressLow = 0x0D;
inline constexpr std::uint8_t kCursorLocationHigh = 0x0E;  // text mode: the cursor's cell
inline constexpr std::uint8_t kCursorLocationLow = 0x0F;
inline constexpr std::uint8_t kOffset = 0x13;       // a memory row, in words of 2 start-address units
inline constexpr std::uint8_t kLineCompare = 0x18;  // line compare bits 0..7
}  // namespace crtc

// Mode 13h: the layout of video memory (bus/video_memory.h). The CRTC
// counts the start address in units of 4 bytes (chain 4), so a row is 80
// units.
namespace mode13h {
using bus::mode13h::kHeight;
using bus::mode13h::kPictureBytes;
using bus::mode13h::kWidth;
inline constexpr std::uint32_t kBytesPerStartUnit = 4;
inline constexpr std::uint16_t kStartUnitsPerRow = kWidth / kBytesPerStartUnit;
}  // namespace mode13h

}  // namespace td
