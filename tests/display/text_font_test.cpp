// The text mode's character generator: the VGA's own 8 x 16 look, and a
// glyph for every character of code page 437 that shows one.
#include <gtest/gtest.h>

#include "vga/text_font.h"

namespace td {
namespace {

// The rows of a glyph in its first eight dots.
std::array<std::uint8_t, kGlyphHeight> EightDots(std::uint8_t character) {
  std::array<std::uint8_t, kGlyphHeight> rows{};
  for (std::size_t y = 0; y < rows.size(); ++y) {
    rows[y] = static_cast<std::uint8_t>(TextFont[character][y] >> 1);
  }
  return rows;
}

// As the IBM VGA's character ROM draws them (the thin Terminus glyphs do not).
TEST(TextFont, IsTheVgaLook) {
  const std::array<std::uint8_t, kGlyphHeight> a{0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                                 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(EightDots('A'), a);
  const std::array<std::uint8_t, kGlyphHeight> zero{0x00, 0x00, 0x38, 0x6C, 0xC6, 0xC6, 0xD6, 0xD6,
                                                    0xC6, 0xC6, 0x6C, 0x38, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(EightDots('0'), zero);
}

// Only NUL, the space and the no-break space are blank: the symbols, shades
// and half blocks that the first font lacks come from the second.
TEST(TextFont, EveryCharacterButTheBlankOnesHasDots) {
  for (int c = 0; c < 256; ++c) {
    bool any = false;
    for (const std::uint16_t row : TextFont[static_cast<std::size_t>(c)]) any = any || row != 0;
    EXPECT_EQ(any, c != 0x00 && c != 0x20 && c != 0xFF) << "character " << c;
  }
}

}  // namespace
}  // namespace td
