// The character generator of the emulated card's text mode: the 256
// characters of code page 437, 16 scan lines of 9 dots each. Made at build
// time from a free console font (tools/embed_font).
#pragma once

#include <array>
#include <cstdint>

namespace td {

inline constexpr int kGlyphWidth = 9;
inline constexpr int kGlyphHeight = 16;
// One scan line per entry; bit 8 is the leftmost dot, bit 0 the ninth.
using GlyphRows = std::array<std::uint16_t, kGlyphHeight>;

extern const std::array<GlyphRows, 256> TextFont;

}  // namespace td
