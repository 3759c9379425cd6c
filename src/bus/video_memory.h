// The graphics video memory at A000 as mode 13h lays it out, what the
// program's stores through the bus (Bus::writeVideo), the pictures and the
// card all assume: 200 rows of 320 bytes, one palette index a pixel, pixel
// (x, y) at offset 320 * y + x.
#pragma once

#include <cstdint>

namespace td::bus::mode13h {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;
inline constexpr std::uint32_t kPictureBytes = kWidth * kHeight;

}  // namespace td::bus::mode13h
