// The inner loop of composing a frame: palette indices from video memory to
// 0x00RRGGBB pixels, written to one output line or to both scan lines of a
// pixel row at once.
#pragma once

#include <cstdint>
#include <cstring>

namespace td {

namespace compose_detail {

using Pixels4 = std::uint32_t __attribute__((vector_size(16)));
using UnalignedPixels4 = std::uint32_t __attribute__((vector_size(16), aligned(4), may_alias));

// Four pixels in one 16-byte store: a line of 4-byte stores keeps too few
// cache lines in flight to write at the speed of a copy. Stored through a
// pointer, not memcpy, so that the compiler keeps the vector in a register.
inline void Store4(std::uint32_t* to, Pixels4 v) { *reinterpret_cast<UnalignedPixels4*>(to) = v; }

}  // namespace compose_detail

// `count` pixels from `indices` through `palette` to `out` and, when kTwin,
// the same to `twin` (the second scan line of the row). Eight equal indices
// in a row (backgrounds, the cleared screen) take one lookup.
template <bool kTwin>
inline void ComposePixels(const std::uint8_t* __restrict indices,
                          const std::uint32_t* __restrict palette, std::uint32_t count,
                          std::uint32_t* __restrict out, std::uint32_t* __restrict twin) {
  using compose_detail::Pixels4;
  using compose_detail::Store4;
  auto store = [&](std::uint32_t at, Pixels4 v) {
    Store4(out + at, v);
    if constexpr (kTwin) Store4(twin + at, v);
  };
  for (; count >= 8; count -= 8, indices += 8, out += 8) {
    std::uint64_t group;
    std::memcpy(&group, indices, sizeof group);
    if (group == 0x0101010101010101u * (group & 0xFF)) {
      const std::uint32_t c = palette[group & 0xFF];
      store(0, Pixels4{c, c, c, c});
      store(4, Pixels4{c, c, c, c});
    } else {
      store(0, Pixels4{palette[indices[0]], palette[indices[1]], palette[indices[2]],
                       palette[indices[3]]});
      store(4, Pixels4{palette[indices[4]], palette[indices[5]], palette[indices[6]],
                       palette[indices[7]]});
    }
    if constexpr (kTwin) twin += 8;
  }
  for (; count > 0; --count, ++indices, ++out) {
    *out = palette[*indices];
    if constexpr (kTwin) *twin++ = *out;
  }
}

}  // namespace td
