// make_pictures: draws the demo's five pictures and writes them as 8-bit
// indexed PNGs (palette BasePalette scaled to 8 bits), plus a contact sheet
// of the pictures and of the eight panels as the scroller cuts them.
//
//   make_pictures [picture-dir [contact-sheet.png]]
//
// Defaults: <source>/src/assets/pictures and <source>/docs/pictures.png.
// The output is the same, byte for byte, on every run.
#include <algorithm>
#include <cstdio>
#include <string>

#include "pictures.h"

namespace {

struct Entry {
  const char* file;
  void (*draw)(pic::Canvas&);
};
constexpr Entry kPictures[] = {{"title.png", pic::DrawTitle},
                               {"panel1.png", pic::DrawPanels1},
                               {"panel2.png", pic::DrawPanels2},
                               {"panel3.png", pic::DrawPanels3},
                               {"panel4.png", pic::DrawPanels4}};

// Contact sheet: the five pictures in two columns, then the eight panels
// (rows 2..99 of each half) in two columns, on black gutters.
void WriteContactSheet(const std::string& path, const pic::Canvas (&canvases)[5]) {
  constexpr int kGap = 6, kW = 2 * 320 + 3 * kGap;
  constexpr int kPicRows = 3, kPanelRows = 4;
  constexpr int kH = kGap + kPicRows * (200 + kGap) + kGap + kPanelRows * (98 + kGap);
  std::vector<std::uint8_t> sheet(std::size_t(kW) * kH, 251);
  auto blit = [&](const pic::Canvas& c, int srcY, int rows, int dx, int dy) {
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < 320; ++x) sheet[std::size_t(dy + y) * kW + dx + x] = std::uint8_t(c.Get(x, srcY + y));
  };
  for (int i = 0; i < 5; ++i)
    blit(canvases[i], 0, 200, kGap + (i % 2) * (320 + kGap), kGap + (i / 2) * (200 + kGap));
  const int panelTop = kGap + kPicRows * (200 + kGap) + kGap;
  for (int code = 2; code <= 9; ++code) {
    const int picture = 1 + (code - 2) / 2, half = code % 2;
    const int slot = code - 2;
    blit(canvases[picture], 100 * half + 2, 98, kGap + (slot % 2) * (320 + kGap), panelTop + (slot / 2) * (98 + kGap));
  }
  if (!pic::WritePng(path, sheet.data(), kW, kH)) {
    std::fprintf(stderr, "make_pictures: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// One line per picture (or panel): drawn area and background share, to keep
// an eye on the layout while working on the art.
void PrintLayout(const char* file, const pic::Canvas& c) {
  const bool title = std::string(file) == "title.png";
  const int halves = title ? 1 : 2;
  int background = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) background += c.Get(x, y) == 1;
  for (int h = 0; h < halves; ++h) {
    const int y0 = title ? 0 : 100 * h + 2, y1 = title ? 199 : 100 * h + 99;
    int l = 320, r = -1, t = 200, b = -1;
    for (int y = y0; y <= y1; ++y)
      for (int x = 0; x < 320; ++x)
        if (c.Get(x, y) > 1) {
          l = std::min(l, x);
          r = std::max(r, x);
          t = std::min(t, y);
          b = std::max(b, y);
        }
    std::printf("  %s%s: columns %d..%d, rows %d..%d\n", file, title ? "" : (h ? " bottom" : " top"), l, r, t, b);
  }
  std::printf("  %s: %d background pixels\n", file, background);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : std::string(TD_SOURCE_DIR) + "/src/assets/pictures";
  const std::string sheet = argc > 2 ? argv[2] : std::string(TD_SOURCE_DIR) + "/docs/pictures.png";
  pic::Canvas canvases[5];
  for (int i = 0; i < 5; ++i) {
    kPictures[i].draw(canvases[i]);
    const std::string path = dir + "/" + kPictures[i].file;
    if (!pic::WritePng(path, canvases[i].Pixels().data(), 320, 200)) {
      std::fprintf(stderr, "make_pictures: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("wrote %s\n", path.c_str());
    PrintLayout(kPictures[i].file, canvases[i]);
  }
  WriteContactSheet(sheet, canvases);
  std::printf("wrote %s\n", sheet.c_str());
  return 0;
}
