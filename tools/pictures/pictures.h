// The five pictures of the demo, each drawn onto a fresh background canvas.
#pragma once

#include "gfx.h"

namespace pic {

// Font files from the Debian font packages.
inline const std::string kFontBrush = "/usr/share/fonts/opentype/kaushanscript/KaushanScript-Regular.otf";
inline const std::string kFontMarker = "/usr/share/fonts/truetype/kristi/Kristi.ttf";
inline const std::string kFontGothic = "/usr/share/fonts/truetype/blankenburg/Blankenburg_UNZ1A.ttf";
inline const std::string kFontGothicAlt = "/usr/share/fonts/truetype/gamaliel/Gamaliel.ttf";
inline const std::string kFontBlockBlack = "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Black.otf";
inline const std::string kFontBlockBold = "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Bold.otf";

void DrawTitle(Canvas& c);
void DrawPanels1(Canvas& c);
void DrawPanels2(Canvas& c);
void DrawPanels3(Canvas& c);
void DrawPanels4(Canvas& c);

// Draws mask m (already at its final size) with its top-left at (x0, y0):
// every pixel with coverage >= 0.5 gets shade(x, y, u, v) where (u, v) are
// the coordinates inside the mask.
template <typename F>
void Paint(Canvas& c, const Mask& m, int x0, int y0, F&& shade) {
  for (int v = 0; v < m.h; ++v)
    for (int u = 0; u < m.w; ++u)
      if (m.At(u, v) >= 0.5f) c.Set(x0 + u, y0 + v, shade(x0 + u, y0 + v, u, v));
}

}  // namespace pic
