// Panel picture 2. Top: a handwritten line in dark grey felt-tip marker.
// Bottom: black gothic lettering in a grey, flame-like halo.
#include "pictures.h"

namespace pic {

namespace {

const IndexSet kInk = {251, 242, 2, 3, 4, 5, 6, 243, 7, 8, 9, 10, 11, 12, 13};

void DrawMarker(Canvas& c) {
  constexpr int kSS = 4;
  constexpr int kX0 = 6, kY0 = 7, kY1 = 85;
  const char* lines[1] = {"Hi to all the scene!"};
  const int xs[1] = {kX0 + 2};
  const int ws[1] = {302};
  for (int l = 0; l < 1; ++l) {
    const Mask hi = CropToInk(RenderText(kFontMarker, lines[l], 90 * kSS, 0));
    const int w = ws[l];
    // Kristi is narrow and its loops close up when small: draw it as tall as
    // the panel allows, with a pen just under two pixels wide.
    const int h = std::min(kY1 - kY0 - 6, int(hi.h * double(w) / hi.w * 1.7));
    const Mask thin = Resample(hi, w, h);
    Mask pad(w + 6, h + 6);
    for (int v = 0; v < h; ++v)
      for (int u = 0; u < w; ++u) pad.Ref(u + 3, v + 3) = thin.At(u, v);
    const Mask dist = DistanceOutside(Threshold(pad, 0.35f), 3);
    Mask m(pad.w, pad.h);
    for (std::size_t i = 0; i < m.a.size(); ++i) m.a[i] = dist.a[i] <= 0.9f ? 1.f : 0.f;
    const Mask soft = Blur(m, 1);
    const int y0 = (kY0 + kY1 + 1 - m.h) / 2;
    Paint(c, m, xs[l] - 3, y0, [&](int x, int y, int u, int v) {
      // Felt tip: lighter fibre streaks along the pen's slant, darker where
      // the ink pools at the edges of a stroke.
      const double core = soft.At(u, v);
      const double streak = Fbm(u * 0.3 + v * 0.15, v * 0.08 - u * 0.03, 3, 41 + l) - 0.5;
      const double level = 13 + 8 * (core - 0.7) + 14 * streak;
      return Dither(Col(level, level, level + 0.6), kInk, x, y);
    });
  }
}

void DrawGothic(Canvas& c) {
  constexpr int kSS = 4;
  const Mask hi = CropToInk(RenderText(kFontGothic, "Sinus", 110 * kSS, 0, 2 * kSS));
  const int h = 60;
  const int w = std::min(224, int(hi.w * double(h) / hi.h * 1.4));
  const Mask letters = Resample(hi, w, h);
  const int x0 = 158 - w / 2, y0 = 190 - h;  // foot of the letters at row 189
  Mask field(320, 100);
  for (int v = 0; v < h; ++v)
    for (int u = 0; u < w; ++u) field.Ref(x0 + u, y0 - 100 + v) = letters.At(u, v);
  const Mask dist = DistanceOutside(Threshold(field), 8);
  const IndexSet greys = Greys();
  for (int y = 103; y <= 196; ++y)
    for (int x = 36; x <= 283; ++x) {
      const int fy = y - 100;
      if (field.At(x, fy) >= 0.5f) {
        // Black letters with a faint sheen on their upper edges.
        const bool edge = field.At(x, fy - 1) < 0.5f;
        c.Set(x, y, edge ? 243 : 251);
        continue;
      }
      // Flames: heat is fed from the letters below the pixel, along a
      // wavering upward path; each column's tongue has its own length.
      double heat = 0;
      for (int s = 0; s <= 30 && fy + s < 99; ++s) {
        const double wob = 5.0 * (Fbm(x * 0.05, (fy + s) * 0.08, 3, 61) - 0.5) * s / 10.0;
        const double d = dist.Sample(x + 0.5 + wob, fy + s + 0.5);
        const double tongue = 0.25 + 1.9 * std::pow(Fbm(x * 0.12 + s * 0.01, fy * 0.03, 3, 62), 2.0);
        const double hh = 1.0 - (d / 3.5 + s * (0.03 / tongue)) - (s == 0 ? 0.0 : 0.08);
        heat = std::max(heat, hh);
      }
      if (heat <= 0.0) continue;
      // Hot white at the letters, grey in the body of the tongue, a dark
      // sooty rim at its edge.
      const double level = heat < 0.12 ? 22 : Lerp(34, 63, Smooth(0.12, 0.9, heat));
      c.Set(x, y, Dither(Col(level, level, level), greys, x, y));
    }
}

}  // namespace

void DrawPanels2(Canvas& c) {
  DrawMarker(c);
  DrawGothic(c);
}

}  // namespace pic
