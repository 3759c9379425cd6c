#include "pictures.h"

namespace pic {

void DrawPanels2(Canvas& c) {
  const Mask top = RenderText(kFontBlockBlack, "PANEL 2", 64, 0);
  Paint(c, top, 20, 20, [](int x, int y, int, int) { return Dither(Col(20, 30, 63), AllDrawing(), x, y); });
  const Mask bottom = RenderText(kFontBlockBlack, "BOTTOM", 64, 0);
  Paint(c, bottom, 20, 120, [](int x, int y, int, int) { return Dither(Col(63, 30, 20), AllDrawing(), x, y); });
}

}  // namespace pic
