// The title: a three-line brush-lettered sentence in greens with a dark
// olive shadow. It may use only the background and eleven green/olive
// indices, inside columns 9..304 and rows 31..166.
#include "pictures.h"

namespace pic {

namespace {
constexpr int kShadowDx = 3, kShadowDy = 3;
constexpr int kScale = 4;
constexpr int kLeft = 9, kRight = 304, kTop = 31, kBottom = 166;
// Clear rows between a line's shadow and the strokes of the line below.
constexpr int kGap = 3;
constexpr int kNone = -1000;

struct Line {
  Mask m;        // body coverage at screen scale
  int base = 0;  // row of the baseline in m
  int inkL = 0, inkR = 0;
  std::vector<int> top, bot;  // first and last inked row of each column, or kNone
};

Line MakeLine(const char* text, int size, double stretch) {
  int base = 0;
  const Mask hi = RenderText(kFontBrush, text, size * kScale, 4 * kScale, 0, &base);
  Mask even((hi.w + kScale - 1) / kScale * kScale, (hi.h + kScale - 1) / kScale * kScale);
  for (int y = 0; y < hi.h; ++y)
    for (int x = 0; x < hi.w; ++x) even.Ref(x, y) = hi.At(x, y);
  Line l;
  l.m = Resample(even, int(std::lround(even.w / kScale * stretch)), even.h / kScale);
  l.base = (base + kScale / 2) / kScale;
  l.top.assign(std::size_t(l.m.w), kNone);
  l.bot.assign(std::size_t(l.m.w), kNone);
  l.inkL = l.m.w;
  l.inkR = -1;
  for (int x = 0; x < l.m.w; ++x)
    for (int y = 0; y < l.m.h; ++y)
      if (l.m.At(x, y) >= 0.5f) {
        if (l.top[std::size_t(x)] == kNone) l.top[std::size_t(x)] = y;
        l.bot[std::size_t(x)] = y;
        l.inkL = std::min(l.inkL, x);
        l.inkR = std::max(l.inkR, x);
      }
  return l;
}

// Lowest and highest inked row of screen column sx, shadow included, relative
// to the baseline, for a line whose mask starts at column x0.
int Column(const std::vector<int>& v, int x) { return x < 0 || x >= int(v.size()) ? kNone : v[std::size_t(x)]; }
int RelBottom(const Line& l, int x0, int sx) {
  int b = kNone;
  if (const int y = Column(l.bot, sx - x0); y != kNone) b = std::max(b, y - l.base);
  if (const int y = Column(l.bot, sx - x0 - kShadowDx); y != kNone) b = std::max(b, y + kShadowDy - l.base);
  return b;
}
int RelTop(const Line& l, int x0, int sx) {
  int t = -kNone;
  if (const int y = Column(l.top, sx - x0); y != kNone) t = std::min(t, y - l.base);
  if (const int y = Column(l.top, sx - x0 - kShadowDx); y != kNone) t = std::min(t, y + kShadowDy - l.base);
  return t;
}

// Smallest baseline distance that keeps kGap clear rows (diagonals too)
// between line a at column xa and line b below it at column xb.
int Spacing(const Line& a, int xa, const Line& b, int xb) {
  int need = 0;
  for (int sx = 0; sx < 320; ++sx) {
    const int bottom = RelBottom(a, xa, sx);
    if (bottom == kNone) continue;
    for (int d = -1; d <= 1; ++d) {
      const int top = RelTop(b, xb, sx + d);
      if (top != -kNone) need = std::max(need, bottom - top + kGap + 1);
    }
  }
  return need;
}

int CentredX(const Line& l) {
  const int inkW = l.inkR - l.inkL + 1 + kShadowDx;
  return (kLeft + kRight + 1 - inkW) / 2 - l.inkL;
}
}  // namespace

void DrawTitle(Canvas& c) {
  const char* texts[3] = {"Coming up next:", "a 100 pixel high", "soft sine scroller!"};
  // The largest size at which the three lines fit the area with clear room
  // between them; the outer lines may slide sideways so that descenders fall
  // between the ascenders below them, staying near a slight stagger.
  Line lines[3];
  int xs[3] = {}, spacing = 0, top = 0;
  for (int size = 52; size >= 30; --size) {
    // Brush letters may be drawn a little wider than the font has them, so
    // that the longest line spans the area.
    for (int l = 0; l < 3; ++l) lines[l] = MakeLine(texts[l], size, 1.0);
    int widest = 0;
    for (const Line& l : lines) widest = std::max(widest, l.inkR - l.inkL + 1 + kShadowDx);
    const double stretch = std::min(1.15, double(kRight - kLeft - 1) / widest);
    if (stretch < 1.0) continue;
    for (int l = 0; l < 3; ++l) lines[l] = MakeLine(texts[l], size, stretch);
    bool wide = false;
    for (const Line& l : lines) wide = wide || l.inkR - l.inkL + 1 + kShadowDx > kRight - kLeft + 1;
    if (wide) continue;
    auto place = [&](const Line& l, int shift) {
      const int x = CentredX(l) + shift;
      return std::clamp(x, kLeft - l.inkL, kRight - kShadowDx - l.inkR);
    };
    // The middle line may slide too; for each of its places the outer lines
    // are placed independently.
    int bestCost = 1 << 30;
    for (int o1 = -10; o1 <= 10; ++o1) {
      const int x1 = place(lines[1], o1);
      int need0 = 1 << 20, need2 = 1 << 20, x0 = 0, x2 = 0;
      for (int o = -30; o <= 30; ++o) {
        const int a = place(lines[0], o), b = place(lines[2], o);
        const int n0 = Spacing(lines[0], a, lines[1], x1) * 64 + std::abs(o - o1 + 6);
        const int n2 = Spacing(lines[1], x1, lines[2], b) * 64 + std::abs(o - o1 - 6);
        if (n0 < need0) need0 = n0, x0 = a;
        if (n2 < need2) need2 = n2, x2 = b;
      }
      const int cost = std::max(need0 / 64, need2 / 64) * 64 + std::abs(o1);
      if (cost < bestCost) {
        bestCost = cost;
        xs[0] = x0;
        xs[1] = x1;
        xs[2] = x2;
      }
    }
    spacing = bestCost / 64;
    int up = 0, down = 0;
    for (int sx = 0; sx < 320; ++sx) {
      if (const int t = RelTop(lines[0], xs[0], sx); t != -kNone) up = std::max(up, -t);
      if (const int b = RelBottom(lines[2], xs[2], sx); b != kNone) down = std::max(down, b);
    }
    const int height = up + 2 * spacing + down + 1;
    if (height > kBottom - kTop + 1) continue;
    // Share what is left between the two gaps and the margins.
    const int spare = kBottom - kTop + 1 - height;
    spacing += spare / 4;
    top = kTop + (kBottom - kTop + 1 - (up + 2 * spacing + down + 1)) / 2 + up;
    break;
  }
  for (int l = 0; l < 3; ++l) {
    const Mask& m = lines[l].m;
    const int x0 = xs[l], y0 = top + l * spacing - lines[l].base;
    const Mask edge = Blur(m, 2);
    // An olive drop shadow with a darker rim on its far side: it outlines the
    // letters against any background colour.
    const Mask sh = Shift(m, kShadowDx, kShadowDy);
    Paint(c, sh, x0, y0, [&](int, int, int u, int v) {
      return sh.At(u + 1, v + 1) < 0.5f || sh.At(u + 1, v) < 0.5f || sh.At(u, v + 1) < 0.5f ? 177 : 168;
    });
    Paint(c, m, x0, y0, [&](int, int, int u, int v) {
      // Light from the top left brightens the upper edges of each stroke and
      // darkens the lower ones; the upper half of the letters is a little
      // brighter, and bristle streaks run along the stroke. Bands of flat
      // colour, no dither: paint, not print.
      const double gx = edge.At(u + 1, v) - edge.At(u - 1, v);
      const double gy = edge.At(u, v + 1) - edge.At(u, v - 1);
      const double light = Clamp(0.5 + 1.4 * (gx + gy), 0.0, 1.0);
      const double vert = Clamp(double(lines[l].base - v) / (lines[l].base * 0.7), -0.5, 1.0);
      const double streak = Fbm(u * 0.12 + v * 0.25, v * 0.45 - u * 0.05, 3, 7 + l);
      const double t = 0.45 + 0.7 * (light - 0.5) + 0.18 * vert + 0.5 * (streak - 0.5);
      return t < 0.16 ? 152 : t < 0.4 ? 192 : t < 0.66 ? 206 : t < 0.84 ? 207 : 77;
    });
  }
}

}  // namespace pic
