// The demo's 256-colour base palette, built at compile time from its rules:
// two background greys, a grey ramp, full red at 31, fifteen hue rings of the
// 6x6x6 colour cube (levels 3, 15, ..., 63), the cube's six greys and a short
// tail of hand-picked colours. Every component is a 6-bit DAC level (0..63).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace td {

struct Rgb6 {
  std::uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(const Rgb6&, const Rgb6&) = default;
};

using Palette = std::array<Rgb6, 256>;

namespace palette_detail {

struct Ring {
  int firstEntry;
  int max;
  int min;
  bool startsBeforeRed;  // starts one step before (M, m, m), at (M, 3, 15)
};

// Rings of colours whose largest component is `max` and smallest `min`.
inline constexpr std::array<Ring, 15> kRings{{
    {32, 63, 51, false},  {38, 63, 39, false},  {50, 63, 27, false},
    {68, 63, 15, false},  {92, 63, 3, true},    {122, 51, 3, true},
    {146, 39, 3, true},   {164, 27, 3, true},   {176, 15, 3, false},
    {182, 27, 15, false}, {188, 39, 15, false}, {200, 51, 15, false},
    {218, 51, 27, false}, {230, 51, 39, false}, {236, 39, 27, false},
}};

// Walks the hexagon red -> yellow -> green -> cyan -> blue -> magenta -> red
// in steps of 12: green rises, red falls, blue rises, green falls, red
// rises, blue falls.
constexpr void FillRing(Palette& p, const Ring& ring) {
  const int k = (ring.max - ring.min) / 12;
  const int count = 6 * k;
  int c[3] = {ring.max, ring.min, ring.min};
  constexpr int kComponent[6] = {1, 0, 2, 1, 0, 2};
  constexpr int kDirection[6] = {+1, -1, +1, -1, +1, -1};
  const int first = ring.startsBeforeRed ? count - 1 : 0;
  for (int step = 0; step < count; ++step) {
    const int slot = (step - first + count) % count;
    p[static_cast<std::size_t>(ring.firstEntry + slot)] = {
        static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
        static_cast<std::uint8_t>(c[2])};
    const int side = step / k;
    c[kComponent[side]] += 12 * kDirection[side];
  }
}

constexpr Rgb6 Grey(int v) {
  const auto u = static_cast<std::uint8_t>(v);
  return {u, u, u};
}

constexpr Palette MakeBasePalette() {
  Palette p{};
  p[0] = p[1] = Grey(46);
  for (int i = 2; i <= 15; ++i) p[static_cast<std::size_t>(i)] = Grey(2 * i);
  for (int i = 16; i <= 30; ++i) p[static_cast<std::size_t>(i)] = Grey(2 * i + 1);
  p[31] = {63, 0, 0};
  for (const Ring& ring : kRings) FillRing(p, ring);
  // Three cube colours were retouched in the original palette.
  p[97] = {63, 47, 3};
  p[98] = {63, 63, 21};
  p[99] = {51, 63, 5};
  constexpr int kCubeGreys[6] = {3, 15, 27, 39, 51, 63};
  for (int i = 0; i < 6; ++i) p[static_cast<std::size_t>(242 + i)] = Grey(kCubeGreys[i]);
  p[248] = {63, 22, 3};
  p[249] = {39, 7, 5};
  p[250] = {36, 36, 63};
  p[251] = Grey(0);
  p[252] = Grey(22);
  p[253] = Grey(38);
  p[254] = Grey(52);
  p[255] = Grey(63);
  return p;
}

}  // namespace palette_detail

// Read by UploadBasePalette, entries 0..255 in order, red, green, blue.
inline constexpr Palette BasePalette = palette_detail::MakeBasePalette();

// 6-bit DAC level to 8-bit: replicate the top bits, so 0 -> 0 and 63 -> 255.
constexpr std::uint8_t Dac6To8(std::uint8_t v) {
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

}  // namespace td
