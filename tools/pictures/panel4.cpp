// Panel picture 4: each half holds two pictures side by side. Top: a black
// and white coat of arms between two thin grey rules, and an embossed white
// medallion. Bottom: a Mandelbrot set in blues and a Julia set in greens,
// each in a one-pixel frame.
#include <complex>
#include <iterator>

#include "pictures.h"

namespace pic {

namespace {

// ------------------------------------------------------------ coat of arms
// Heater shield in a unit frame: x -1..1, y 0 (top) .. 1.2 (point).
bool InShield(double x, double y) {
  if (y < 0 || std::fabs(x) > 1) return false;
  if (y <= 0.55) return true;
  // Two arcs from the corners (+-1, 0.55) meeting in a point at (0, 1.2).
  const double cx = -0.289 * (x < 0 ? 1 : -1), r = 0.711;
  const double dx = x - cx, dy = y - 0.55;
  return dx * dx + dy * dy <= r * r;
}

bool InStar(double x, double y, double cx, double cy, double r) {
  const double dx = x - cx, dy = y - cy;
  const double a = std::atan2(dy, dx) + 3.14159265 / 2;
  const double d = std::hypot(dx, dy);
  const double k = std::fmod(a + 100 * 3.14159265 * 2 / 5 + 3.14159265 / 5, 2 * 3.14159265 / 5) - 3.14159265 / 5;
  // Five-pointed star: radius shrinks towards the notches.
  const double rr = r * (0.45 + 0.55 * std::pow(std::fabs(std::cos(k * 2.5)), 6.0));
  return d <= rr;
}

void DrawArms(Canvas& c) {
  constexpr int kCx = 86, kTop = 22;
  constexpr double kS = 35;  // pixels per shield unit
  // Thin grey rules left and right.
  for (int y = 8; y <= 93; ++y) {
    c.Set(26, y, 253);
    c.Set(147, y, 253);
  }
  // Royal crown: jewelled circlet with crosses pattee and fleurs-de-lis,
  // two pearled arches meeting under an orb and cross.
  static constexpr const char* kCrown[] = {
      "                          #                          ",
      "                         ###                         ",
      "                          #                          ",
      "                         ###                         ",
      "                        #.###                        ",
      "                  ##.##.#####.##.##                  ",
      "              ##.######  ###  ######.##              ",
      "           #.#####                 #####.#           ",
      "          ####    #       #       #    ####          ",
      "        #####  #  #  #  #####  #  #  #  #####        ",
      "   #      #    # ### #    #    # ### #    #      #   ",
      "  ###    ###   ## # ##   ###   ## # ##   ###    ###  ",
      "  ###   #####   #####   #####   #####   #####   ###  ",
      "   ###############################################   ",
      "  ########.#######.#######.#######.#######.########  ",
      "  ####.##...##.###.###.##...##.###.###.##...##.####  ",
      "  ########.#######.#######.#######.#######.########  ",
      "   ###############################################   ",
  };
  for (int y = 0; y < int(std::size(kCrown)); ++y)
    for (int x = 0; kCrown[y][x]; ++x)
      if (kCrown[y][x] != ' ') c.Set(kCx - 26 + x, 3 + y, kCrown[y][x] == '#' ? 251 : 255);
  // The shield: black border, white field, a black chevron and three
  // black stars (two above, one below), as a herald draws it.
  for (int y = kTop; y <= kTop + int(1.22 * kS); ++y)
    for (int x = kCx - int(kS) - 1; x <= kCx + int(kS) + 1; ++x) {
      const double u = (x + 0.5 - kCx) / kS, v = (y + 0.5 - kTop) / kS;
      if (!InShield(u, v)) continue;
      const bool inner = InShield(u * 1.09, (v - 0.06) * 1.09);
      int idx = 251;
      if (inner) {
        idx = 255;
        const double chev = 0.42 + std::fabs(u) * 0.55;
        if (v > chev && v < chev + 0.24) idx = 251;
        if (InStar(u, v, -0.52, 0.24, 0.17) || InStar(u, v, 0.52, 0.24, 0.17) || InStar(u, v, 0.0, 0.9, 0.2)) idx = 251;
      }
      c.Set(x, y, idx);
    }
  // Motto ribbon below the point.
  const Mask motto = CropToInk(RenderText(kFontGothicAlt, "Ad Astra", 64, 0));
  const int mw = 80, mh = int(motto.h * 80.0 / motto.w);
  const Mask m = Resample(motto, mw, mh);
  const int my = 78, mx = kCx - mw / 2;
  for (int y = my - 2; y <= my + mh + 1; ++y)
    for (int x = mx - 8; x <= mx + mw + 7; ++x) {
      const double u = double(x - kCx) / (mw / 2.0 + 8);
      const int bend = int(std::round(3.0 * u * u));
      const int yy = y - bend;
      if (x < mx - 8 + 3 && (y < my || y > my + mh - 1)) continue;
      const bool border = y == my - 2 || y == my + mh + 1 || x == mx - 8 || x == mx + mw + 7;
      int idx = border ? 251 : 255;
      if (m.At(x - mx, y - my) >= 0.5f) idx = 251;
      c.Set(x, yy, idx);
    }
}

// ------------------------------------------------------------ medallion
void DrawMedallion(Canvas& c) {
  constexpr double kCx = 232.5, kCy = 50.5, kR = 44;
  const Mask ring = CropToInk(RenderText(kFontBlockBold, "TALLDRIFTER * MCMXCII *", 40, 0, 2));
  const Mask star = CropToInk(RenderText(kFontBlockBlack, "TD", 200, 0), 30);
  // Height field of the relief: raised rim, lettering around a groove, a
  // central initial on a disc.
  auto height = [&](double x, double y) {
    const double dx = x - kCx, dy = y - kCy, r = std::hypot(dx, dy);
    if (r > kR) return -1.0;
    double h = 0.0;
    if (r > kR - 4) h = 1.0 - 0.5 * (r - (kR - 4)) / 4;      // rim
    else if (r > kR - 16) {                                   // lettering band
      const double a = std::atan2(dx, -dy);  // 0 at the top, clockwise
      const double u = (a + 3.14159265) / (2 * 3.14159265) * ring.w;
      const double v = (kR - 5 - r) / 10.0 * ring.h;
      h = 0.25 + 0.55 * ring.Sample(u, v);
    } else if (r > kR - 18) h = 0.15;                        // groove
    else {
      const double sx = (dx / (kR - 20) * 0.5 + 0.5) * star.w, sy = (dy / (kR - 20) * 0.5 + 0.5) * star.h;
      h = 0.35 + 0.1 * (1 - r / kR) + 0.6 * star.Sample(sx, sy);
    }
    return h;
  };
  const IndexSet whites = {252, 10, 12, 14, 16, 18, 20, 245, 22, 24, 246, 254, 26, 27, 28, 29, 30, 255};
  for (int y = 4; y <= 97; ++y)
    for (int x = 185; x <= 280; ++x) {
      const double h = height(x + 0.5, y + 0.5);
      if (h < 0) continue;
      const double hx = height(x + 1.5, y + 0.5), hy = height(x + 0.5, y + 1.5);
      const double gx = (hx < 0 ? h : hx) - h, gy = (hy < 0 ? h : hy) - h;
      // Light from the top left.
      const double shade = Clamp(0.86 - 3.4 * (gx + gy), 0.0, 1.0);
      const double r = std::hypot(x + 0.5 - kCx, y + 0.5 - kCy);
      // A dark edge keeps the white coin apart from any background colour.
      if (r > kR - 1) {
        c.Set(x, y, 252);
        continue;
      }
      // Steep relief edges in deep greys, flat faces white; dithered only
      // across the middle of each step.
      const double level = Lerp(16, 63, shade);
      c.Set(x, y, Dither(Col(level, level, level), whites, x, y, 0.4));
    }
}

// ------------------------------------------------------------ fractals
template <typename Iter>
void DrawFractal(Canvas& c, int x0, int y0, int x1, int y1, double hue, int frame, Iter&& iter) {
  const IndexSet set = HueFamily(hue, 24);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      if (x == x0 || x == x1 || y == y0 || y == y1) {
        c.Set(x, y, frame);
        continue;
      }
      // 2 x 2 samples of the smooth escape count.
      double sum = 0;
      int inside = 0;
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
          const double u = (x + 0.25 + 0.5 * i - x0) / double(x1 - x0), v = (y + 0.25 + 0.5 * j - y0) / double(y1 - y0);
          const double n = iter(u, v);
          if (n < 0) ++inside;
          else sum += n;
        }
      if (inside >= 3) {
        c.Set(x, y, 251);
        continue;
      }
      const double n = sum / (4 - inside);
      // Bands that cycle slowly outwards, bright near the set.
      // Bands cycling outwards, dimming with the distance from the set.
      const double near = Clamp(std::log(n + 1.0) / std::log(40.0), 0.0, 1.0);
      const double band = 0.5 + 0.5 * std::sin(std::log(n + 1.0) * 5.0 - 1.2);
      const double t = Clamp(near * (0.45 + 0.55 * band), 0.0, 1.0);
      c.Set(x, y, Dither(HueShade(hue, 0.14 + 0.82 * t), set, x, y));
    }
}

double Escape(std::complex<double> z, std::complex<double> k, int maxIter) {
  for (int i = 0; i < maxIter; ++i) {
    z = z * z + k;
    const double m = std::norm(z);
    if (m > 256) return i + 1 - std::log2(std::log2(m) / 2.0);
  }
  return -1;
}

void DrawFractals(Canvas& c) {
  DrawFractal(c, 2, 104, 158, 195, 225, 253, [](double u, double v) {
    return Escape({0, 0}, {-2.2 + u * 3.0, -0.88 + v * 1.76}, 200);
  });
  DrawFractal(c, 161, 104, 317, 195, 125, 253, [](double u, double v) {
    return Escape({-1.55 + u * 3.1, -0.9 + v * 1.8}, {-0.8, 0.156}, 200);
  });
}

}  // namespace

void DrawPanels4(Canvas& c) {
  DrawArms(c);
  DrawMedallion(c);
  DrawFractals(c);
}

}  // namespace pic
