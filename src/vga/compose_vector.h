// The palette lookup of composing a frame with AVX-512 byte permutes, for
// the CPUs that have them (F, BW and VBMI); ComposePixels (compose.h) is the
// same lookup for every other CPU and for the web build. The card asks
// VectorComposeSupported once, when it is made, and keeps the answer.
//
// The DAC sits in registers as three byte planes (blue, green, red of the
// 256 entries, four 64-byte registers each); `vpermt2b` picks 64 bytes of
// a plane from 128 entries by the low 7 bits of 64 indices, bit 7 chooses
// between the two halves, and the planes are interleaved into 0x00RRGGBB
// pixels, 64 at a time. The result is the same lookup, bit for bit.
#pragma once

#include <array>
#include <cstdint>

namespace td {

// The DAC as composed (0x00RRGGBB, see DacToRgb), by byte. Kept by the
// card beside its 0x00RRGGBB entries and set with them.
struct PalettePlanes {
  alignas(64) std::array<std::uint8_t, 256> blue{};
  alignas(64) std::array<std::uint8_t, 256> green{};
  alignas(64) std::array<std::uint8_t, 256> red{};

  void set(std::uint8_t index, std::uint32_t rgb) {
    blue[index] = static_cast<std::uint8_t>(rgb);
    green[index] = static_cast<std::uint8_t>(rgb >> 8);
    red[index] = static_cast<std::uint8_t>(rgb >> 16);
  }
};

// The shortest span worth loading the planes for: below it ComposePixels is
// faster (`BM_Spans` in bench/display/lookup_bench.cpp). The card cuts a
// line into short spans where the DAC changes along it.
inline constexpr std::uint32_t kVectorComposeMinPixels = 24;

// Whether this CPU runs ComposePixelsVector.
bool VectorComposeSupported();

// `count` pixels to `out` and, when `twin` is not null, the same to `twin`
// (the second scan line of the row): pixel i is entry `indices[i - from]`
// of the palette for `from` <= i < `to`, and entry 0 (mode 13h's border)
// elsewhere, so that one call draws a line's border with its picture.
// Returns kFirstLineChanged | kTwinLineChanged as they apply, as
// ComposePixels does (compose.h); without `compareTwin` the twin is known to
// equal the first line before, and changes with it. Reads no index byte
// outside `indices[0 .. to - from)`. Only where VectorComposeSupported().
unsigned ComposePixelsVector(const std::uint8_t* indices, const PalettePlanes& planes,
                             std::uint32_t from, std::uint32_t to, std::uint32_t count,
                             std::uint32_t* out, std::uint32_t* twin, bool compareTwin);

// A DAC entry that changes along a span: pixel `at` of the span and those
// after it show entry `index` as `rgb` (0x00RRGGBB), the pixels before it
// as `before`.
struct EntryChange {
  std::uint32_t at;
  std::uint32_t before;
  std::uint32_t rgb;
  std::uint8_t index;
};

// ComposePixelsVector for one scan line (no twin) along which the DAC
// changed: `planes` hold the DAC as it is after all of `changes`, which
// are in the order they were made (`at` not decreasing), and each pixel is
// drawn with the entries as they were when the beam reached it. For the
// catch-up drawing, which draws such a line in one call instead of a span
// between each two DAC writes. Only where VectorComposeSupported().
unsigned ComposePixelsVectorChanging(const std::uint8_t* indices, const PalettePlanes& planes,
                                     std::uint32_t from, std::uint32_t to, std::uint32_t count,
                                     std::uint32_t* out, const EntryChange* changes,
                                     std::uint32_t changeCount);

}  // namespace td
