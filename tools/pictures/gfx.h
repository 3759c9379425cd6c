// Drawing helpers shared by the picture generator: colours in 6-bit DAC
// units, coverage masks, the 320x200 index canvas, quantisation to
// BasePalette subsets with ordered dithering, noise, FreeType text and PNG
// output. Everything is deterministic so that every run writes the same bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/base_palette.h"
#include "assets/pictures.h"

namespace pic {

// ---------------------------------------------------------------- vectors
struct V3 {
  double x = 0, y = 0, z = 0;
  constexpr V3() = default;
  constexpr V3(double a, double b, double c) : x(a), y(b), z(c) {}
  constexpr V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr V3 operator*(double s) const { return {x * s, y * s, z * s}; }
  constexpr V3 operator*(const V3& o) const { return {x * o.x, y * o.y, z * o.z}; }
  constexpr V3 operator/(double s) const { return {x / s, y / s, z / s}; }
  V3& operator+=(const V3& o) { x += o.x; y += o.y; z += o.z; return *this; }
};
inline double Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Len(const V3& a) { return std::sqrt(Dot(a, a)); }
inline V3 Norm(const V3& a) { const double l = Len(a); return l > 0 ? a / l : a; }
inline V3 Mix(const V3& a, const V3& b, double t) { return a + (b - a) * t; }
inline double Clamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }
inline double Smooth(double e0, double e1, double v) {
  const double t = Clamp((v - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}
inline double Lerp(double a, double b, double t) { return a + (b - a) * t; }

// A colour in 6-bit DAC units (0..63 per component).
using Col = V3;
inline Col PalCol(int index) {
  const td::Rgb6& c = td::BasePalette[static_cast<std::size_t>(index)];
  return {double(c.r), double(c.g), double(c.b)};
}

// ---------------------------------------------------------------- noise
double Hash2(int x, int y, int seed);             // 0..1
double ValueNoise(double x, double y, int seed);  // 0..1, smooth
double Fbm(double x, double y, int octaves, int seed);
double ValueNoise3(double x, double y, double z, int seed);
double Fbm3(double x, double y, double z, int octaves, int seed);

// Ordered-dither threshold in (0, 1) for pixel (x, y), 8x8 Bayer.
double Bayer(int x, int y);

// ---------------------------------------------------------------- masks
struct Mask {
  int w = 0, h = 0;
  std::vector<float> a;
  Mask() = default;
  Mask(int width, int height) : w(width), h(height), a(std::size_t(width) * height, 0.f) {}
  float At(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0.f;
    return a[std::size_t(y) * w + x];
  }
  float& Ref(int x, int y) { return a[std::size_t(y) * w + x]; }
  // Bilinear sample at continuous coordinates (pixel centres at +0.5).
  float Sample(double x, double y) const;
};

// Pixels with coverage >= 0.5 count as inside.
Mask Threshold(const Mask& m, float level = 0.5f);
// Euclidean distance (in pixels) from each pixel to the nearest inside pixel,
// 0 inside; capped at maxDist.
Mask DistanceOutside(const Mask& m, int maxDist);
Mask Blur(const Mask& m, int radius);
// Area-resamples m into a w x h mask.
Mask Resample(const Mask& m, int w, int h);
Mask Shift(const Mask& m, int dx, int dy);
// Crops m to the pixels with coverage >= 0.5, keeping pad pixels around.
Mask CropToInk(const Mask& m, int pad = 0);

// Builds a w x h coverage mask by sampling src through inv, which maps a
// point of the new mask (continuous pixel coordinates) to a point of src;
// 4 x 4 samples per pixel.
template <typename F>
Mask Warp(const Mask& src, int w, int h, F&& inv) {
  Mask r(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float s = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          double sx, sy;
          inv(x + (i + 0.5) / 4, y + (j + 0.5) / 4, sx, sy);
          s += src.Sample(sx, sy);
        }
      r.Ref(x, y) = s / 16.f;
    }
  return r;
}
// Union (max) of two masks of the same size.
Mask Union(const Mask& a, const Mask& b);

// ---------------------------------------------------------------- text
struct Font {
  std::string path;
};
// Renders text at the given pixel size (FreeType, with kerning) into a
// coverage mask cropped to the ink, `pad` pixels of space on each side. If
// baseline is given, it receives the row of the mask on which the text sits.
Mask RenderText(const std::string& fontPath, const std::string& text, int pixelSize, int pad = 0,
                double letterSpacing = 0, int* baseline = nullptr);
// Renders each glyph of text separately; returns masks and their x offsets in
// the string's mask (same size as RenderText's result).
struct GlyphMask {
  Mask mask;  // same size as the whole line
  char ch;
};
std::vector<GlyphMask> RenderGlyphs(const std::string& fontPath, const std::string& text, int pixelSize,
                                    int pad = 0, double letterSpacing = 0, int* baseline = nullptr);

// ---------------------------------------------------------------- canvas
class Canvas {
 public:
  Canvas() { px_.fill(1); }
  void Set(int x, int y, int index) {
    if (x < 0 || y < 0 || x >= 320 || y >= 200) return;
    px_[std::size_t(y) * 320 + x] = std::uint8_t(index);
  }
  int Get(int x, int y) const { return px_[std::size_t(y) * 320 + x]; }
  const td::Picture& Pixels() const { return px_; }

 private:
  td::Picture px_{};
};

// A set of palette indices that one element of a picture may use.
using IndexSet = std::vector<int>;
IndexSet Range(int first, int last);
IndexSet Join(std::initializer_list<IndexSet> sets);
// All drawing indices whose colour is not the background grey.
IndexSet AllDrawing();

// Ring colours (32..241) whose hue lies within tolDeg of hueDeg (0 red,
// 60 yellow, 120 green, 180 cyan, 240 blue, 300 magenta), plus black and
// white; the set to shade a "red" or a "blue" object in.
IndexSet HueFamily(double hueDeg, double tolDeg, bool withGreys = true);
// HueFamily ordered dark to light by luminance: a shading ramp.
IndexSet HueRamp(double hueDeg, double tolDeg);
// Grey ramp entries, dark to light (no background grey).
IndexSet Greys();
double HueOf(const Col& c);
// A colour of hue hueDeg: t = 0 black, 0.5 the full hue, 1 white.
Col HueShade(double hueDeg, double t, double saturation = 1.0);

// Nearest colour of set (weighted RGB distance).
int Nearest(const Col& c, const IndexSet& set);
// Ordered dither between the best pair of set colours around c.
int Dither(const Col& c, const IndexSet& set, int x, int y, double strength = 1.0);
// Shade along a ramp (ordered dark to light) by t in 0..1, ordered dither.
int RampShade(const IndexSet& ramp, double t, int x, int y, double strength = 1.0);

// ---------------------------------------------------------------- output
bool WritePng(const std::string& path, const std::uint8_t* px, int w, int h);

}  // namespace pic
