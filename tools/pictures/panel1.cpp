// Panel picture 1. Top: the group logo in blocky, slanted letters, each its
// own colour with a bevel, an extrusion and a dark outline. Bottom: a line
// built from bundles of wooden sticks tied with twine.
#include <cstdio>

#include "pictures.h"

namespace pic {

namespace {

void DrawLogo(Canvas& c) {
  constexpr int kX0 = 64, kY0 = 6, kW = 198, kH = 78;  // face area; outline and depth go beyond
  constexpr int kDepth = 4;
  constexpr int kSS = 4;
  const std::vector<GlyphMask> glyphs = RenderGlyphs(kFontBlockBlack, "DRIFT", 100 * kSS, 0, -4.0 * kSS);
  const Mask& any = glyphs.front().mask;
  const double shear = 0.22;
  // Fit the sheared line into the face area: source x = (x - shear*(h-y)) * sx.
  const double sy = double(any.h) / kH;
  const double sx = double(any.w) / (kW - shear * kH);
  const double hues[] = {355, 28, 55, 125, 210};

  for (std::size_t g = 0; g < glyphs.size(); ++g) {
    const Mask face = Warp(glyphs[g].mask, kW, kH, [&](double x, double y, double& ox, double& oy) {
      ox = (x - shear * (kH - y)) * sx;
      oy = y * sy;
    });
    // Room for the outline (2) and the extrusion.
    constexpr int kPad = 2 + kDepth;
    Mask f(kW + 2 * kPad, kH + 2 * kPad);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) f.Ref(x + kPad, y + kPad) = face.At(x, y) >= 0.5f ? 1.f : 0.f;
    Mask body = f;
    for (int d = 1; d <= kDepth; ++d) body = Union(body, Shift(f, d, d));
    const Mask dist = DistanceOutside(body, 3);
    const Mask bevel = Blur(f, 2);
    const double hue = hues[g % 5];
    const IndexSet set = HueFamily(hue, 22);
    const int ox = kX0 - kPad, oy = kY0 - kPad;
    for (int y = 0; y < f.h; ++y)
      for (int x = 0; x < f.w; ++x) {
        const int px = ox + x, py = oy + y;
        if (f.At(x, y) >= 0.5f) {
          // Face: light top, a dark horizon just below the middle, bright
          // again towards the foot; bevel light from the top left.
          const double v = double(y - kPad) / kH;
          double t = v < 0.52 ? Lerp(0.86, 0.5, v / 0.52) : Lerp(0.3, 0.58, (v - 0.52) / 0.48);
          const double gx = bevel.At(x + 1, y) - bevel.At(x - 1, y);
          const double gy = bevel.At(x, y + 1) - bevel.At(x, y - 1);
          t += Clamp(-(gx + gy) * 0.9, -0.25, 0.3);
          c.Set(px, py, Dither(HueShade(hue, Clamp(t, 0.12, 0.95)), set, px, py));
        } else if (body.At(x, y) >= 0.5f) {
          // Extrusion: darker towards the back.
          double depth = 0;
          for (int d = 1; d <= kDepth; ++d)
            if (f.At(x - d, y - d) >= 0.5f) {
              depth = d;
              break;
            }
          c.Set(px, py, Dither(HueShade(hue, 0.32 - 0.04 * depth), set, px, py));
        } else if (dist.At(x, y) <= 2.0f) {
          c.Set(px, py, dist.At(x, y) <= 1.0f ? 251 : 242);
        }
      }
  }
}

// One straight stick of wood as a flat-ended rod.
struct Stick {
  V3 a, b;  // ends (z unused)
  double radius;
  double tone;  // per-stick colour variation
  int seed;
};

const IndexSet kWood = {176, 165, 166, 148, 149, 124, 125, 189, 201, 202, 219};
const IndexSet kTwine = {167, 183, 190, 220, 203, 237, 219};

void DrawStick(Canvas& c, const Stick& s) {
  const V3 d = s.b - s.a;
  const double len = Len(d);
  const V3 u = d / len, n(-u.y, u.x, 0);
  const int x0 = int(std::floor(std::min(s.a.x, s.b.x) - s.radius - 2)), x1 = int(std::ceil(std::max(s.a.x, s.b.x) + s.radius + 2));
  const int y0 = int(std::floor(std::min(s.a.y, s.b.y) - s.radius - 2)), y1 = int(std::ceil(std::max(s.a.y, s.b.y) + s.radius + 2));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const V3 p(x + 0.5 - s.a.x, y + 0.5 - s.a.y, 0);
      const double along = Dot(p, u), across = Dot(p, n);
      const double outside = std::max({-along, along - len, std::fabs(across) - s.radius});
      if (outside > 1.0) continue;
      if (outside > 0) {
        c.Set(x, y, 176);
        continue;
      }
      // Round rod lit from above: across/radius -1..1, lit side faces up.
      const double k = across / s.radius;
      const double facingUp = (n.y < 0 ? k : -k);
      const double light = 0.55 + 0.45 * facingUp - 0.35 * k * k;
      const double grain = Fbm(along * 0.12, across * 0.9, 3, s.seed) - 0.5;
      double t = Clamp(light * s.tone + 0.55 * grain, 0.0, 1.0);
      // End grain: the cut faces are lighter.
      if (along < 1.2 || along > len - 1.2) t = Clamp(t + 0.25, 0.0, 1.0);
      const Col col = Mix(Col(18, 5, 3), Col(54, 40, 24), t);
      c.Set(x, y, Dither(col, kWood, x, y));
    }
}

void DrawTwine(Canvas& c, const V3& at, const V3& u, double halfWidth, int seed) {
  const V3 n(-u.y, u.x, 0);
  for (int y = int(at.y - halfWidth - 4); y <= int(at.y + halfWidth + 4); ++y)
    for (int x = int(at.x - halfWidth - 4); x <= int(at.x + halfWidth + 4); ++x) {
      const V3 p(x + 0.5 - at.x, y + 0.5 - at.y, 0);
      const double along = Dot(p, u), across = Dot(p, n);
      if (std::fabs(along) > 3.0 || std::fabs(across) > halfWidth + 0.5) continue;
      if (std::fabs(along) > 2.2 || std::fabs(across) > halfWidth - 0.5) {
        c.Set(x, y, 176);
        continue;
      }
      // Diagonal wraps of the cord.
      const double wrap = std::fmod(along * 1.6 + across * 0.6 + 40.0, 2.0);
      const double t = 0.35 + 0.45 * std::sin(wrap * 3.14159) + 0.2 * (Hash2(x, y, seed) - 0.5);
      c.Set(x, y, Dither(Mix(Col(27, 22, 8), Col(58, 54, 34), Clamp(t, 0.0, 1.0)), kTwine, x, y));
    }
}

struct Seg {
  double x0, y0, x1, y1;
};

// Letter skeletons in a unit box: x 0..1 (scaled by the letter's width), y 0..1.
std::vector<Seg> LetterStrokes(char ch) {
  switch (ch) {
    case 'H': return {{0, 0, 0, 1}, {1, 0, 1, 1}, {0, 0.5, 1, 0.5}};
    case 'A': return {{0, 1, 0.5, 0}, {0.5, 0, 1, 1}, {0.2, 0.64, 0.8, 0.64}};
    case 'V': return {{0, 0, 0.5, 1}, {0.5, 1, 1, 0}};
    case 'E': return {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0.5, 0.8, 0.5}, {0, 1, 1, 1}};
    case 'F': return {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0.48, 0.8, 0.48}};
    case 'U': return {{0, 0, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}};
    case 'N': return {{0, 1, 0, 0}, {0, 0, 1, 1}, {1, 1, 1, 0}};
    case '!': return {{0.5, 0, 0.5, 0.68}, {0.5, 0.86, 0.5, 1}};
    default: return {};
  }
}

void DrawSticks(Canvas& c) {
  const std::string text = "HAVE FUN";
  constexpr double kLeft = 15, kTop = 116, kHeight = 74;  // skeleton box; sticks overshoot it
  double widths[] = {30, 34, 34, 26, 22, 26, 28, 30};
  double gap = 15;
  // Scale the line to span the skeleton box from kLeft to kRight.
  constexpr double kRight = 304;
  double total = 0;
  for (std::size_t i = 0; i < text.size(); ++i) total += widths[i] + (text[i] == ' ' || i + 1 == text.size() ? 0 : gap);
  const double scale = (kRight - kLeft) / total;
  for (double& w : widths) w *= scale;
  gap *= scale;
  double x = kLeft;
  int seed = 100;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const double w = widths[i];
    for (const Seg& s : LetterStrokes(text[i])) {
      const V3 a(x + s.x0 * w, kTop + s.y0 * kHeight, 0), b(x + s.x1 * w, kTop + s.y1 * kHeight, 0);
      const V3 u = Norm(b - a), n(-u.y, u.x, 0);
      // A bundle of three sticks, each a little askew and of its own length.
      for (int k = 0; k < 3; ++k) {
        ++seed;
        const double off = (k - 1) * 2.7 + (Hash2(seed, 1, 5) - 0.5) * 0.6;
        const double tilt = (Hash2(seed, 2, 5) - 0.5) * 2.0;
        const double ext0 = 2 + 4 * Hash2(seed, 3, 5), ext1 = 2 + 4 * Hash2(seed, 4, 5);
        Stick st;
        st.a = a + n * (off - tilt) - u * ext0;
        st.b = b + n * (off + tilt) + u * ext1;
        st.radius = 1.25 + 0.25 * Hash2(seed, 6, 5);
        st.tone = 0.85 + 0.3 * Hash2(seed, 7, 5);
        st.seed = seed;
        DrawStick(c, st);
      }
      const double len = Len(b - a);
      if (len > 30) {
        DrawTwine(c, a + u * (len * 0.22), u, 4.8, seed);
        DrawTwine(c, a + u * (len * 0.78), u, 4.8, seed + 1);
      } else if (len > 16) {
        DrawTwine(c, a + u * (len * 0.5), u, 4.8, seed);
      }
    }
    x += w + (text[i] == ' ' ? 0 : gap);
  }
}

}  // namespace

void DrawPanels1(Canvas& c) {
  DrawLogo(c);
  DrawSticks(c);
}

}  // namespace pic
