// The title: a three-line brush-lettered sentence in greens with a dark
// olive shadow. It may use only the background and eleven green/olive
// indices, inside columns 9..304 and rows 31..166.
#include "pictures.h"

namespace pic {

namespace {
const IndexSet kBody = {152, 192, 193, 206, 207, 77};
const IndexSet kShadow = {168, 177, 176, 184, 185};
constexpr int kShadowDx = 3, kShadowDy = 3;
}  // namespace

void DrawTitle(Canvas& c) {
  const char* lines[3] = {"Coming up next:", "a 100 pixel high", "soft sine scroller!"};
  constexpr int kScale = 4;
  constexpr int kLeft = 9, kRight = 304 - kShadowDx, kTop = 31, kBottom = 166 - kShadowDy;
  const int lineH = (kBottom - kTop + 1) / 3;
  for (int l = 0; l < 3; ++l) {
    Mask hi = RenderText(kFontBrush, lines[l], 46 * kScale, 2 * kScale);
    int w = hi.w / kScale, h = hi.h / kScale;
    if (w > kRight - kLeft + 1) {
      h = h * (kRight - kLeft + 1) / w;
      w = kRight - kLeft + 1;
    }
    const Mask m = CropToInk(Resample(hi, w, h));
    w = m.w;
    h = m.h;
    const int x0 = std::clamp((kLeft + kRight + 1 - w) / 2 + (l - 1) * 6, kLeft, kRight + 1 - w);
    const int y0 = std::clamp(kTop + l * lineH + (lineH - h) / 2, kTop, kBottom + 1 - h);
    const Mask edge = Blur(m, 2);
    // Shadow first, then the body over it.
    const Mask sh = Shift(m, kShadowDx, kShadowDy);
    Paint(c, sh, x0, y0, [&](int x, int y, int u, int v) {
      const double d = edge.At(u - kShadowDx, v - kShadowDy);
      return Dither(Col(15, 18 + 10 * d, 3 + 6 * d), kShadow, x, y);
    });
    Paint(c, m, x0, y0, [&](int x, int y, int u, int v) {
      // Bristle streaks run along the stroke (mostly horizontal), light from
      // the top left.
      const double streak = Fbm(u * 0.08, v * 0.9 + u * 0.15, 3, 7 + l);
      const double gx = edge.At(u + 1, v) - edge.At(u - 1, v);
      const double gy = edge.At(u, v + 1) - edge.At(u, v - 1);
      const double light = Clamp(0.5 - 1.6 * (gx + gy), 0.0, 1.0);
      const double vert = 1.0 - double(v) / h;
      const double t = Clamp(0.15 + 0.45 * vert + 0.45 * (light - 0.5) + 0.5 * (streak - 0.5), 0.0, 1.0);
      return Dither(Mix(Col(15, 36, 8), Col(15, 63, 27), t), kBody, x, y);
    });
  }
}

}  // namespace pic
