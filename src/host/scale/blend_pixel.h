// The sharp scaler's blend of two 0x00RRGGBB pixels, one at a time: an edge
// pixel across, and the pixels its vector loops leave at the ends of a row.
#pragma once

#include <cstdint>

namespace td::scale {

// a * (256 - w) + b * w per channel, w in 1/256, rounded. Red and blue
// share one product (their fields cannot reach each other).
inline std::uint32_t BlendPixel(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  const std::uint32_t v = 256 - w;
  const std::uint32_t rb = ((a & 0xFF00FF) * v + (b & 0xFF00FF) * w + 0x800080) >> 8;
  const std::uint32_t g = ((a & 0xFF00) * v + (b & 0xFF00) * w + 0x8000) >> 8;
  return (rb & 0xFF00FF) | (g & 0xFF00);
}

}  // namespace td::scale
