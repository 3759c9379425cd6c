/*
 * Supplies the tools for drawing palette pictures: hashed noise, coverage masks, text from font
 * files, colour choice and PNG output. Text passes from Layout through RenderGlyphs to RenderText
 * and comes out as a mask, and the mask operations return a new Mask instead of changing their
 * input. Nearest, Dither and RampShade turn a wanted colour or shade into a palette index, and
 * WritePng stores such indices together with td::BasePalette. The FreeType library that Lib opens
 * on first use is shared by later calls.
 */
#include "gfx.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace pic {

// ---------------------------------------------------------------- noise
namespace {
std::uint32_t Mix32(std::uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}
// 6t^5 - 15t^4 + 10t^3 runs from 0 to 1 with zero slope and curvature at both ends, so
// neighbouring noise cells join without creases.
double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
}  // namespace

double Hash2(int x, int y, int seed) {
  // The unsigned casts let negative coordinates wrap around instead of overflowing in the
  // multiplications.
  const std::uint32_t h = Mix32(std::uint32_t(x) * 0x9e3779b1u ^ Mix32(std::uint32_t(y) * 0x85ebca77u ^ std::uint32_t(seed) * 0xc2b2ae3du));
  return double(h) / 4294967296.0;
}

static double Hash3(int x, int y, int z, int seed) {
  return Hash2(x, int(Mix32(std::uint32_t(y) * 0x27d4eb2du ^ std::uint32_t(z))), seed);
}

double ValueNoise(double x, double y, int seed) {
  // floor rather than a plain cast, so cells stay one unit wide below zero: x = -0.3 lies in cell
  // -1 at 0.7.
  const double fx = std::floor(x), fy = std::floor(y);
  const int ix = int(fx), iy = int(fy);
  const double tx = Fade(x - fx), ty = Fade(y - fy);
  const double a = Hash2(ix, iy, seed), b = Hash2(ix + 1, iy, seed);
  const double c = Hash2(ix, iy + 1, seed), d = Hash2(ix + 1, iy + 1, seed);
  return Lerp(Lerp(a, b, tx), Lerp(c, d, tx), ty);
}

// Sums octaves that halve in strength and about double in frequency. The offsets and the factors
// slightly off 2 keep their grids from lining up. Dividing by the summed strengths, 0.5 + 0.25 =
// 0.75 for two octaves, keeps the range of ValueNoise. octaves must be at least 1, or this is 0 /
// 0.
double Fbm(double x, double y, int octaves, int seed) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * ValueNoise(x, y, seed + 17 * i);
    norm += amp;
    x = x * 2.03 + 11.1;
    y = y * 2.01 + 7.3;
    amp *= 0.5;
  }
  return sum / norm;
}

double ValueNoise3(double x, double y, double z, int seed) {
  const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
  const int ix = int(fx), iy = int(fy), iz = int(fz);
  const double tx = Fade(x - fx), ty = Fade(y - fy), tz = Fade(z - fz);
  double v[2];
  // Plain 2D noise on the slices before and after the point, blended along z afterwards.
  for (int k = 0; k < 2; ++k) {
    const double a = Hash3(ix, iy, iz + k, seed), b = Hash3(ix + 1, iy, iz + k, seed);
    const double c = Hash3(ix, iy + 1, iz + k, seed), d = Hash3(ix + 1, iy + 1, iz + k, seed);
    v[k] = Lerp(Lerp(a, b, tx), Lerp(c, d, tx), ty);
  }
  return Lerp(v[0], v[1], tz);
}

double Fbm3(double x, double y, double z, int octaves, int seed) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * ValueNoise3(x, y, z, seed + 31 * i);
    norm += amp;
    x = x * 2.02 + 3.7;
    y = y * 2.03 + 1.9;
    z = z * 2.01 + 5.3;
    amp *= 0.5;
  }
  return sum / norm;
}

double Bayer(int x, int y) {
  static constexpr int kB[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
      {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
  // The half step keeps the threshold strictly between 0 and 1, from 0.5 / 64 to 63.5 / 64. The &
  // 7 tiles negative coordinates too: -1 gives 7.
  return (kB[y & 7][x & 7] + 0.5) / 64.0;
}

// ---------------------------------------------------------------- masks
float Mask::Sample(double x, double y) const {
  // Pixel centres lie at half coordinates, so Sample(0.5, 0.5) is exactly cell (0, 0). Near the
  // border this reads cells outside the mask: x = 0 gives ix = -1.
  x -= 0.5;
  y -= 0.5;
  const int ix = int(std::floor(x)), iy = int(std::floor(y));
  const float tx = float(x - ix), ty = float(y - iy);
  const float p = At(ix, iy), q = At(ix + 1, iy), r = At(ix, iy + 1), s = At(ix + 1, iy + 1);
  return (p + (q - p) * tx) * (1 - ty) + (r + (s - r) * tx) * ty;
}

Mask Threshold(const Mask& m, float level) {
  Mask r(m.w, m.h);
  for (std::size_t i = 0; i < m.a.size(); ++i) r.a[i] = m.a[i] >= level ? 1.f : 0.f;
  return r;
}

Mask DistanceOutside(const Mask& m, int maxDist) {
  Mask r(m.w, m.h);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      if (m.At(x, y) >= 0.5f) continue;
      // One more than the largest squared distance that counts, so the search covers a disc and
      // not the whole square. With maxDist 3 and no ink in reach the result is sqrt(10) = 3.16.
      int best = maxDist * maxDist + 1;
      for (int dy = -maxDist; dy <= maxDist; ++dy)
        for (int dx = -maxDist; dx <= maxDist; ++dx) {
          const int d = dx * dx + dy * dy;
          if (d < best && m.At(x + dx, y + dy) >= 0.5f) best = d;
        }
      r.Ref(x, y) = std::min(float(maxDist) + 1, std::sqrt(float(best)));
    }
  return r;
}

// Box blur in two passes, rows into t and then columns into r, which equals averaging the full
// square with far fewer reads. Clamped coordinates repeat the edge cells, so the borders do not
// fade.
Mask Blur(const Mask& m, int radius) {
  Mask t(m.w, m.h), r(m.w, m.h);
  const float n = float(2 * radius + 1);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      float s = 0;
      for (int d = -radius; d <= radius; ++d) s += m.At(std::clamp(x + d, 0, m.w - 1), y);
      t.Ref(x, y) = s / n;
    }
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      float s = 0;
      for (int d = -radius; d <= radius; ++d) s += t.At(x, std::clamp(y + d, 0, m.h - 1));
      r.Ref(x, y) = s / n;
    }
  return r;
}

Mask Resample(const Mask& m, int w, int h) {
  Mask r(w, h);
  const double sx = double(m.w) / w, sy = double(m.h) / h;
  // About two samples per source pixel each way, and at least one. Shrinking 100 to 25 gives sx =
  // 4 and 8 samples; enlarging 25 to 100 gives sx = 0.25 and one sample.
  const int nx = std::max(1, int(std::ceil(sx * 2))), ny = std::max(1, int(std::ceil(sy * 2)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float s = 0;
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) s += m.Sample((x + (i + 0.5) / nx) * sx, (y + (j + 0.5) / ny) * sy);
      r.Ref(x, y) = s / float(nx * ny);
    }
  return r;
}

Mask Shift(const Mask& m, int dx, int dy) {
  Mask r(m.w, m.h);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) r.Ref(x, y) = m.At(x - dx, y - dy);
  return r;
}

// Both masks must have the same size, since the loop runs over a's cells and reads b at the same
// index.
Mask Union(const Mask& a, const Mask& b) {
  Mask r = a;
  for (std::size_t i = 0; i < r.a.size(); ++i) r.a[i] = std::max(a.a[i], b.a[i]);
  return r;
}

Mask CropToInk(const Mask& m, int pad) {
  int x0 = m.w, x1 = -1, y0 = m.h, y1 = -1;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      if (m.At(x, y) >= 0.5f) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return Mask(0, 0);
  // Ink in columns 10 to 19 with pad 2 gives 10 + 4 = 14 columns. The padding is read from the
  // source, so soft edges below 0.5 survive in it.
  Mask r(x1 - x0 + 1 + 2 * pad, y1 - y0 + 1 + 2 * pad);
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) r.Ref(x, y) = m.At(x0 - pad + x, y0 - pad + y);
  return r;
}

// ---------------------------------------------------------------- text
namespace {
struct FtLib {
  FT_Library lib = nullptr;
  FtLib() {
    if (FT_Init_FreeType(&lib)) throw std::runtime_error("FreeType init failed");
  }
  ~FtLib() { FT_Done_FreeType(lib); }
};
FT_Library Lib() {
  static FtLib lib;
  return lib.lib;
}

struct Placed {
  char ch;
  int x0, y0;  // top-left in pen space (baseline at y = 0)
  int w, h;
  std::vector<std::uint8_t> bits;
};

// Renders the characters and sets them along one baseline. Each byte is looked up as a character
// code of its own, so multi-byte encodings are not decoded. A font that cannot be loaded ends the
// program.
std::vector<Placed> Layout(const std::string& fontPath, const std::string& text, int pixelSize,
                           double letterSpacing) {
  FT_Face face = nullptr;
  if (FT_New_Face(Lib(), fontPath.c_str(), 0, &face)) {
    std::fprintf(stderr, "make_pictures: cannot load font %s\n", fontPath.c_str());
    std::exit(1);
  }
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
  std::vector<Placed> out;
  long pen = 0;  // 26.6
  FT_UInt prev = 0;
  for (char ch : text) {
    const FT_UInt gi = FT_Get_Char_Index(face, FT_ULong(static_cast<unsigned char>(ch)));
    if (prev && gi && FT_HAS_KERNING(face)) {
      FT_Vector k;
      FT_Get_Kerning(face, prev, gi, FT_KERNING_DEFAULT, &k);
      pen += k.x;
    }
    FT_Load_Glyph(face, gi, FT_LOAD_NO_HINTING);
    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    const FT_Bitmap& bm = face->glyph->bitmap;
    Placed p;
    p.ch = ch;
    // The pen counts in 1/64 pixel and is cut to whole pixels only here, so fractions carry over
    // to the next glyph instead of adding up as an error.
    p.x0 = int(pen >> 6) + face->glyph->bitmap_left;
    p.y0 = -face->glyph->bitmap_top;
    p.w = int(bm.width);
    p.h = int(bm.rows);
    p.bits.resize(std::size_t(p.w) * p.h);
    // Copied row by row because the pitch may differ from the width, and kept because the next
    // load reuses the glyph slot.
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) p.bits[std::size_t(y) * p.w + x] = bm.buffer[y * bm.pitch + x];
    out.push_back(std::move(p));
    pen += face->glyph->advance.x + long(letterSpacing * 64);
    prev = gi;
  }
  FT_Done_Face(face);
  return out;
}
}  // namespace

// Gives each character a mask of the same size and origin, so they can be stacked directly. The
// box spans the ink of the whole text, and a blank still gets its empty mask, which keeps the
// result in step with the text.
std::vector<GlyphMask> RenderGlyphs(const std::string& fontPath, const std::string& text, int pixelSize, int pad,
                                    double letterSpacing, int* baseline) {
  const std::vector<Placed> glyphs = Layout(fontPath, text, pixelSize, letterSpacing);
  int minX = std::numeric_limits<int>::max(), minY = minX, maxX = std::numeric_limits<int>::min(), maxY = maxX;
  for (const Placed& p : glyphs) {
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x)
        if (p.bits[std::size_t(y) * p.w + x]) {
          minX = std::min(minX, p.x0 + x);
          maxX = std::max(maxX, p.x0 + x);
          minY = std::min(minY, p.y0 + y);
          maxY = std::max(maxY, p.y0 + y);
        }
  }
  const int w = maxX - minX + 1 + 2 * pad, h = maxY - minY + 1 + 2 * pad;
  if (baseline) *baseline = pad - minY;
  std::vector<GlyphMask> out;
  for (const Placed& p : glyphs) {
    GlyphMask g{Mask(w, h), p.ch};
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) {
        const int tx = p.x0 + x - minX + pad, ty = p.y0 + y - minY + pad;
        // A glyph's bitmap can have blank margins beyond the inked box; with a small pad they fall
        // outside the mask.
        if (tx >= 0 && ty >= 0 && tx < w && ty < h)
          g.mask.Ref(tx, ty) = std::max(g.mask.At(tx, ty), p.bits[std::size_t(y) * p.w + x] / 255.f);
      }
    out.push_back(std::move(g));
  }
  return out;
}

Mask RenderText(const std::string& fontPath, const std::string& text, int pixelSize, int pad, double letterSpacing,
                int* baseline) {
  const std::vector<GlyphMask> glyphs = RenderGlyphs(fontPath, text, pixelSize, pad, letterSpacing, baseline);
  Mask m(glyphs.front().mask.w, glyphs.front().mask.h);
  for (const GlyphMask& g : glyphs)
    for (std::size_t i = 0; i < m.a.size(); ++i) m.a[i] = std::min(1.f, m.a[i] + g.mask.a[i]);
  return m;
}

// ---------------------------------------------------------------- colours
IndexSet Range(int first, int last) {
  IndexSet s;
  for (int i = first; i <= last; ++i) s.push_back(i);
  return s;
}

IndexSet Join(std::initializer_list<IndexSet> sets) {
  IndexSet s;
  for (const IndexSet& part : sets) s.insert(s.end(), part.begin(), part.end());
  return s;
}

IndexSet AllDrawing() {
  IndexSet s;
  for (int i = 2; i < 256; ++i) s.push_back(i);
  return s;
}

// Returns degrees from 0 to below 360. The + 6 lifts a negative value before fmod: (63, 0, 32)
// gives -32 / 63 + 6 = 5.49, about 330 degrees. Greys return 0, as pure red does.
double HueOf(const Col& c) {
  const double mx = std::max({c.x, c.y, c.z}), mn = std::min({c.x, c.y, c.z});
  if (mx - mn < 1e-9) return 0;
  double h;
  if (mx == c.x) h = 60 * std::fmod((c.y - c.z) / (mx - mn) + 6, 6.0);
  else if (mx == c.y) h = 60 * ((c.z - c.x) / (mx - mn) + 2);
  else h = 60 * ((c.x - c.y) / (mx - mn) + 4);
  return h;
}

IndexSet HueFamily(double hueDeg, double tolDeg, bool withGreys) {
  IndexSet s;
  for (int i = 31; i <= 249; ++i) {
    if (i >= 242 && i <= 247) continue;
    const Col c = PalCol(i);
    double d = std::fabs(HueOf(c) - hueDeg);
    // Hue is a circle: 350 and 10 are 340 apart one way but only 20 the other.
    d = std::min(d, 360 - d);
    if (d <= tolDeg) s.push_back(i);
  }
  if (withGreys) {
    s.push_back(251);
    s.push_back(255);
  }
  return s;
}

// Orders the set from dark to light, as RampShade needs it. The two fixed indices are always
// included, so the ramp is never empty.
IndexSet HueRamp(double hueDeg, double tolDeg) {
  IndexSet s = HueFamily(hueDeg, tolDeg, true);
  auto lum = [](int i) {
    const Col c = PalCol(i);
    return 0.3 * c.x + 0.59 * c.y + 0.11 * c.z;
  };
  std::stable_sort(s.begin(), s.end(), [&](int a, int b) { return lum(a) < lum(b); });
  return s;
}

IndexSet Greys() {
  IndexSet s;
  // Gives one index per grey level, darkest first. The break takes the lowest index among equal
  // entries, and levels the palette lacks are left out.
  for (int v = 0; v <= 63; ++v)
    for (int i = 2; i < 256; ++i) {
      const td::Rgb6& c = td::BasePalette[std::size_t(i)];
      if (c.r == v && c.g == v && c.b == v) {
        s.push_back(i);
        break;
      }
    }
  return s;
}

// t runs from black at 0 through the hue at 0.5 to white at 1. Hue 30 gives h = 0.5, so sector 0
// and (1, 0.5, 0). The final factor of 63 brings the result to the palette's 6-bit scale.
Col HueShade(double hueDeg, double t, double saturation) {
  const double h = std::fmod(hueDeg / 60.0 + 6, 6.0);
  const double f = h - std::floor(h);
  Col pure;
  switch (int(h)) {
    case 0: pure = {1, f, 0}; break;
    case 1: pure = {1 - f, 1, 0}; break;
    case 2: pure = {0, 1, f}; break;
    case 3: pure = {0, 1 - f, 1}; break;
    case 4: pure = {f, 0, 1}; break;
    default: pure = {1, 0, 1 - f}; break;
  }
  pure = Mix(Col(0.5, 0.5, 0.5), pure, saturation);
  Col c = t < 0.5 ? pure * (t * 2) : Mix(pure, Col(1, 1, 1), (t - 0.5) * 2);
  return c * 63.0;
}

namespace {
double Dist2(const Col& a, const Col& b) {
  const Col d = a - b;
  return 3 * d.x * d.x + 4 * d.y * d.y + 2 * d.z * d.z;
}
}  // namespace

// The set must not be empty; on a tie the earlier entry wins.
int Nearest(const Col& c, const IndexSet& set) {
  int best = set.front();
  double bestD = 1e300;
  for (int i : set) {
    const double d = Dist2(c, PalCol(i));
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

int Dither(const Col& c, const IndexSet& set, int x, int y, double strength) {
  // Try every pair (a, b): the mix a + t (b - a) nearest c, with a penalty
  // for pairs far apart (they show as coarse noise).
  int bestA = Nearest(c, set), bestB = bestA;
  // a stays fixed as the nearest single colour and only b is searched. Starting from a alone means
  // a pair is used only if its error, penalty included, is lower.
  double bestT = 0, bestE = Dist2(c, PalCol(bestA));
  const Col ca = PalCol(bestA);
  for (int b : set) {
    if (b == bestA) continue;
    const Col cb = PalCol(b);
    const Col ab = cb - ca;
    const double len2 = Dot(ab, ab);
    if (len2 <= 0) continue;
    const double t = Clamp(Dot(c - ca, ab) / len2, 0.0, 1.0);
    // 4t(1 - t) peaks at an even mix, where the penalty is 5 % of the squared distance between the
    // two colours.
    const double e = Dist2(c, ca + ab * t) + 0.05 * len2 * t * (1 - t) * 4;
    if (e < bestE) {
      bestE = e;
      bestB = b;
      bestT = t;
    }
  }
  const double t = 0.5 + (bestT - 0.5) * 1.0;
  // At strength 1 the whole pattern counts, and t = 0.25 picks b in 16 of 64 cells. At 0 the
  // threshold is 0.5 everywhere and the pattern disappears.
  const double thr = 0.5 + (Bayer(x, y) - 0.5) * strength;
  return thr < t ? bestB : bestA;
}

int RampShade(const IndexSet& ramp, double t, int x, int y, double strength) {
  // The ramp must not be empty. With 5 entries t = 0.6 gives pos 2.4: entry 2, with entry 3 mixed
  // in for about 0.4 of the cells. At t = 1 the lo + 1 test keeps the index on the last entry.
  const double pos = Clamp(t, 0.0, 1.0) * double(ramp.size() - 1);
  const int lo = int(std::floor(pos));
  const double frac = pos - lo;
  const double thr = 0.5 + (Bayer(x, y) - 0.5) * strength;
  const int i = (frac > thr && lo + 1 < int(ramp.size())) ? lo + 1 : lo;
  return ramp[std::size_t(i)];
}

// ---------------------------------------------------------------- output
bool WritePng(const std::string& path, const std::uint8_t* px, int w, int h) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so a failure in a later png call ends in this
  // cleanup.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color plte[256];
  for (int i = 0; i < 256; ++i) {
    const td::Rgb6& c = td::BasePalette[std::size_t(i)];
    plte[i] = {td::Dac6To8(c.r), td::Dac6To8(c.g), td::Dac6To8(c.b)};
  }
  png_set_PLTE(png, info, plte, 256);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) png_write_row(png, px + std::size_t(y) * w);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what is still buffered, so a write error may show up only now.
  return std::fclose(f) == 0;
}

}  // namespace pic
