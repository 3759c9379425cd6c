// Writes the text screen the window is expected to show, drawn straight
// from the font: the given lines from the top, light grey on black, in the
// text mode's frame (738 x 414, border included), with the underline
// cursor (scan lines 13 and 14 of its cell) unless ROW is -1.
//
//   text_model_frame OUT.png ROW COLUMN [LINE]...
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/media/png_writer.h"
#include "vga/frame.h"
#include "vga/text_font.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: text_model_frame OUT.png ROW COLUMN [LINE]...\n");
    return 2;
  }
  constexpr int kFirstLine = 4;
  constexpr std::uint32_t kGrey = 0xAAAAAA;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(td::Frame::kTextWidth) *
                                    td::Frame::kHeight);
  const auto dot = [&](int column, int row, int x, int y) -> std::uint32_t& {
    const int px = td::Frame::kTextBorderLeft + column * td::kGlyphWidth + x;
    const int py = td::Frame::kBorderTop + row * td::kGlyphHeight + y;
    return pixels[static_cast<std::size_t>(py) * td::Frame::kTextWidth + px];
  };
  for (int row = 0; row + kFirstLine < argc && row < 25; ++row) {
    const std::string line = argv[row + kFirstLine];
    for (std::size_t column = 0; column < line.size() && column < 80; ++column) {
      const auto& glyph = td::TextFont[static_cast<unsigned char>(line[column])];
      for (int y = 0; y < td::kGlyphHeight; ++y) {
        for (int x = 0; x < td::kGlyphWidth; ++x) {
          if (((glyph[static_cast<std::size_t>(y)] >> (td::kGlyphWidth - 1 - x)) & 1) == 0) continue;
          dot(static_cast<int>(column), row, x, y) = kGrey;
        }
      }
    }
  }
  const int cursorRow = std::atoi(argv[2]), cursorColumn = std::atoi(argv[3]);
  if (cursorRow >= 0 && cursorRow < 25 && cursorColumn >= 0 && cursorColumn < 80) {
    for (int x = 0; x < td::kGlyphWidth; ++x) {
      dot(cursorColumn, cursorRow, x, 13) = kGrey;
      dot(cursorColumn, cursorRow, x, 14) = kGrey;
    }
  }
  std::string error;
  if (!td::media::WriteRgbPng(argv[1], pixels, td::Frame::kTextWidth, td::Frame::kHeight, &error)) {
    std::fprintf(stderr, "text_model_frame: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
