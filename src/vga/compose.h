// The inner loop of composing a frame: palette indices from video memory to
// 0x00RRGGBB pixels, written to one output line or to both scan lines of a
// pixel row at once.
#pragma once

#include <cstdint>
#include <cstring>

namespace td {

namespace compose_detail {

using Pixels4 = std::uint32_t __attribute__((vector_size(16)));
// The same vector at the alignment of its pixels, which may alias them. The
// attribute sits on a name of the vector type: clang ignores `aligned`
// written beside `vector_size` (it keeps the vector's 16) and would then
// emit aligned moves on pixels that are only 4-byte aligned.
using UnalignedPixels4 [[gnu::aligned(4), gnu::may_alias]] = Pixels4;
static_assert(alignof(UnalignedPixels4) == alignof(std::uint32_t));

// Four pixels in one 16-byte store: a line of 4-byte stores keeps too few
// cache lines in flight to write at the speed of a copy. Stored through a
// pointer, not memcpy, so that the compiler keeps the vector in a register.
inline void Store4(std::uint32_t* to, Pixels4 v) { *reinterpret_cast<UnalignedPixels4*>(to) = v; }

inline Pixels4 Load4(const std::uint32_t* from) {
  return *reinterpret_cast<const UnalignedPixels4*>(from);
}

}  // namespace compose_detail

// Which of the two lines a compose changed: bit 0 the first, bit 1 the twin.
inline constexpr unsigned kFirstLineChanged = 1;
inline constexpr unsigned kTwinLineChanged = 2;

// `count` pixels from `indices` through `palette` to `out` and, when kTwin,
// the same to `twin` (the second scan line of the row). Eight equal indices
// in a row (backgrounds, the cleared screen) take one lookup. Each store is
// compared with what it overwrites, which costs next to nothing (the line
// is read for the store anyway), so the card knows which rows a frame
// changed. Returns kFirstLineChanged | kTwinLineChanged as they apply;
// without kCompareTwin the twin is known to equal the first line before,
// and changes with it.
template <bool kTwin, bool kCompareTwin = kTwin>
inline unsigned ComposePixels(const std::uint8_t* __restrict indices,
                              const std::uint32_t* __restrict palette, std::uint32_t count,
                              std::uint32_t* __restrict out, std::uint32_t* __restrict twin) {
  using compose_detail::Load4;
  using compose_detail::Pixels4;
  using compose_detail::Store4;
  Pixels4 diff{}, twinDiff{};
  auto store = [&](std::uint32_t at, Pixels4 v) {
    diff |= Load4(out + at) ^ v;
    Store4(out + at, v);
    if constexpr (kTwin) {
      if constexpr (kCompareTwin) twinDiff |= Load4(twin + at) ^ v;
      Store4(twin + at, v);
    }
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
  std::uint32_t rest = 0, twinRest = 0;
  for (; count > 0; --count, ++indices, ++out) {
    const std::uint32_t p = palette[*indices];
    rest |= *out ^ p;
    *out = p;
    if constexpr (kTwin) {
      if constexpr (kCompareTwin) twinRest |= *twin ^ p;
      *twin++ = p;
    }
  }
  const bool first = (diff[0] | diff[1] | diff[2] | diff[3] | rest) != 0;
  const bool second = kCompareTwin ? (twinDiff[0] | twinDiff[1] | twinDiff[2] | twinDiff[3] |
                                      twinRest) != 0
                                   : kTwin && first;
  return (first ? kFirstLineChanged : 0u) | (second ? kTwinLineChanged : 0u);
}

// `count` pixels of `out` set to `value`; true if any of them was not.
inline bool FillPixels(std::uint32_t* out, std::uint32_t count, std::uint32_t value) {
  std::uint32_t diff = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    diff |= out[i] ^ value;
    out[i] = value;
  }
  return diff != 0;
}

}  // namespace td
