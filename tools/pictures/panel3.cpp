// Panel picture 3. Top: a ray-marched floating rock island carrying a
// futuristic city, a small ringed planet at the right. Bottom: metallic
// lettering on a slanted red banner.
#include "pictures.h"

namespace pic {

namespace {

// ------------------------------------------------------------ the island
enum Material { kRock, kGround, kTower, kDome, kSpire, kPlanet, kRing, kNone };

// Result of a Map query: d is the signed distance to the nearest surface, negative inside it, and
// m names the shape that gave it.
struct Hit {
  double d;
  Material m;
};

// Outside the box, Len(qo) measures the gap; inside, qo is zero and the largest, still negative,
// component of q counts. With half = (1,1,1), the point (2,0,0) gives 1 and (0.5,0,0) gives -0.5.
double SdBox(const V3& p, const V3& half) {
  const V3 q(std::fabs(p.x) - half.x, std::fabs(p.y) - half.y, std::fabs(p.z) - half.z);
  const V3 qo(std::max(q.x, 0.0), std::max(q.y, 0.0), std::max(q.z, 0.0));
  return Len(qo) + std::min(std::max({q.x, q.y, q.z}), 0.0);
}

struct Tower {
  double x, z, hw, hd, h;
  int kind;  // 0 box, 1 cylinder with a dome, 2 stepped box
};

// Scatters the towers by hashing the loop index with a fixed seed, so every run builds the same
// city. The needles go in unchecked; later blocks are dropped if they would crowd anything already
// placed.
std::vector<Tower> MakeCity() {
  std::vector<Tower> t;
  const int seed = 1;
  // Slender needles first, then blocks: tall in the middle, low at the rim.
  for (int i = 0; i < 7; ++i) {
    const double a = 0.9 + i * 0.9, r = 0.35 + 0.25 * Hash2(i, 9, seed);
    t.push_back({std::cos(a) * r * 1.4, std::sin(a) * r * 0.9, 0.03, 0.03, 0.4 + 0.3 * Hash2(i, 8, seed), 3});
  }
  for (int i = 0; i < 140; ++i) {
    const double a = Hash2(i, 1, seed) * 6.2831853;
    // The square root spreads the points evenly over the area instead of bunching them at the
    // centre, and the 0.16 offset keeps tower centres out of the middle, where Map puts the
    // central spire.
    const double r = 0.16 + 0.84 * std::sqrt(Hash2(i, 2, seed));
    const double x = std::cos(a) * r * 1.45, z = std::sin(a) * r * 0.95;
    // Height falls off with the radius: at r = 0.16 the factor is about 0.94, at r = 1 about 0.08,
    // so blocks at the rim end up between roughly 0.07 and 0.10 high.
    const double tall = std::exp(-r * r * 2.5);
    const double h = 0.06 + (0.1 + 0.42 * Hash2(i, 3, seed)) * tall;
    const double w = 0.05 + 0.05 * Hash2(i, 4, seed);
    // About 15% become domed cylinders; 35% of the remainder, roughly 30% overall, become stepped
    // boxes, and the rest stay plain boxes.
    const int kind = Hash2(i, 5, seed) < 0.15 ? 1 : (Hash2(i, 6, seed) < 0.35 ? 2 : 0);
    bool clash = false;
    for (const Tower& o : t)
      if (std::fabs(o.x - x) < o.hw + w + 0.015 && std::fabs(o.z - z) < o.hd + w + 0.015) clash = true;
    if (!clash) t.push_back({x, z, w, w * (0.8 + 0.5 * Hash2(i, 7, seed)), h, kind});
  }
  return t;
}

// Map runs at every step of every ray, so the list is built once, on the first call, and then
// shared.
const std::vector<Tower>& City() {
  static const std::vector<Tower> city = MakeCity();
  return city;
}

// Map places the planet here and Shade measures its bands and ring stripes from the same centre
// and radius, so moving or resizing it through these constants keeps shape and pattern together.
const V3 kPlanetC(6.0, -0.55, 2.0);
constexpr double kPlanetR = 0.36;

double RockRadius(double y, double ang) {
  // Flat top at y = 0, a jagged cone down to the tip at y = -1.9.
  const double t = Clamp(-y / 1.25, 0.0, 1.0);
  // The radius shrinks from 1.75 at y = 0, through about 1.04 at y = -0.625, to nothing at y =
  // -1.25, where just the small strata term is left.
  const double base = 1.75 * std::pow(1.0 - t, 0.75);
  const double strata = 0.03 * std::sin(y * 30.0 + 0.6 * std::sin(ang * 5.0));
  // Sampling the noise on a circle, not by the raw angle, makes it join up without a seam where
  // atan2 jumps from pi to -pi.
  const double crag = Fbm3(std::cos(ang) * 3.6, y * 4.0, std::sin(ang) * 3.6, 5, 11) - 0.5;
  return base * (1.0 + (0.3 + 0.55 * t) * crag) + strata;
}

// Distance field of the whole scene: the smallest distance over all shapes wins and brings its
// material along. March, Normal, Shadow and Occlusion all work from this one function, so a shape
// added here is also lit and casts shadows.
Hit Map(const V3& p) {
  Hit best{1e9, kNone};
  auto take = [&](double d, Material m) {
    if (d < best.d) best = {d, m};
  };
  // Rock body, elliptical in plan (wider than deep).
  {
    // Dividing z by 0.7 lets the round rock formula yield a body 0.7 times as deep as it is wide.
    const V3 q(p.x / 1.0, p.y, p.z / 0.7);
    const double rr = std::sqrt(q.x * q.x + q.z * q.z);
    const double ang = std::atan2(q.z, q.x);
    const double top = 0.02 * (Fbm(q.x * 4, q.z * 4, 2, 3) - 0.5);
    // The stretched z and the noisy radius make this more than a true distance in places; 0.45
    // shortens the steps so that rays do not jump through crags. Shadow and Occlusion read the
    // scaled value too, so changing the factor also changes the rock's brightness.
    double d = (rr - RockRadius(p.y, ang)) * 0.45;
    d = std::max(d, p.y - top);
    // Cuts the rock off flat at y = -1.3, just below the point where the cone has run out.
    d = std::max(d, -p.y - 1.3);
    // Ground covers just the top skin and stops 0.03 short of the rim, which leaves an edge of
    // bare rock around it.
    take(d, p.y > -0.05 && rr < RockRadius(p.y, ang) - 0.03 ? kGround : kRock);
  }
  // Small rocks floating below.
  {
    const V3 c1(-1.8, -0.45, -0.3), c2(1.95, -0.8, 0.1), c3(-1.25, -0.85, -0.75);
    for (const V3& cc : {c1, c2, c3}) {
      const V3 q = p - cc;
      const double d = Len(V3(q.x, q.y * 1.4, q.z)) - 0.16 - 0.05 * (Fbm3(q.x * 6, q.y * 6, q.z * 6, 3, 5) - 0.5);
      take(d * 0.6, kRock);
    }
  }
  // The city.
  if (p.y > -0.1 && p.y < 1.6) {
    for (const Tower& t : City()) {
      const V3 q(p.x - t.x, p.y, p.z - t.z);
      // Kind 3 is a needle: a round shaft that tapers to half its width at the top, with a bead of
      // 1.6 times its foot radius at 80% of the height.
      if (t.kind == 3) {
        const double r = std::sqrt(q.x * q.x + q.z * q.z);
        take(std::max(r - t.hw * (1.0 - 0.5 * Clamp(q.y / t.h, 0.0, 1.0)), std::fabs(q.y - t.h * 0.5) - t.h * 0.5), kSpire);
        take(Len(V3(q.x, q.y - t.h * 0.8, q.z)) - t.hw * 1.6, kDome);
      } else if (t.kind == 1) {
        const double r = std::sqrt(q.x * q.x + q.z * q.z);
        const double body = std::max(r - t.hw, std::fabs(q.y - t.h * 0.35) - t.h * 0.35);
        take(body, kTower);
        take(Len(V3(q.x, q.y - t.h * 0.7, q.z)) - t.hw * 1.15, kDome);
      } else if (t.kind == 2) {
        take(SdBox(V3(q.x, q.y - t.h * 0.5, q.z), V3(t.hw, t.h * 0.5, t.hd)), kTower);
        // The upper step runs from h to 1.4 h, so a stepped tower stands 40% taller than its h.
        take(SdBox(V3(q.x, q.y - t.h * 1.2, q.z), V3(t.hw * 0.6, t.h * 0.2, t.hd * 0.6)), kTower);
      } else {
        take(SdBox(V3(q.x, q.y - t.h * 0.5, q.z), V3(t.hw, t.h * 0.5, t.hd)), kTower);
      }
    }
    // Central spire and its ring platform.
    {
      const double r = std::sqrt(p.x * p.x + p.z * p.z);
      const double h = 0.85;
      const double cone = std::max(r - 0.09 * (1.0 - Clamp(p.y / h, 0.0, 1.0)) - 0.012, std::max(-p.y, p.y - h));
      take(cone, kSpire);
      const double disc = std::max(std::fabs(r - 0.2) - 0.06, std::fabs(p.y - 0.45) - 0.018);
      take(disc, kTower);
      take(Len(V3(p.x, p.y - 0.3, p.z)) - 0.2, kDome);
    }
  }
  // Planet with a tilted ring.
  {
    const V3 q = p - kPlanetC;
    take(Len(q) - kPlanetR, kPlanet);
    const V3 axis = Norm(V3(0.25, 1.0, -0.45));
    const double h = Dot(q, axis);
    const V3 inPlane = q - axis * h;
    const double r = Len(inPlane);
    // The ring is a flat disc with a hole, from 1.28 to 1.92 planet radii, which leaves a visible
    // gap around the planet.
    const double ring = std::max(std::fabs(r - kPlanetR * 1.6) - kPlanetR * 0.32, std::fabs(h) - 0.006);
    take(ring, kRing);
  }
  return best;
}

// Central differences of the field along each axis point away from the surface. Norm removes the
// length, so shapes with scaled distances still give a usable direction. It costs six Map calls.
V3 Normal(const V3& p) {
  const double e = 0.002;
  return Norm(V3(Map(p + V3(e, 0, 0)).d - Map(p - V3(e, 0, 0)).d, Map(p + V3(0, e, 0)).d - Map(p - V3(0, e, 0)).d,
                 Map(p + V3(0, 0, e)).d - Map(p - V3(0, 0, e)).d));
}

// Sphere tracing: each step advances by the distance Map reports. On a miss, hitP and m are left
// unset, so callers must check the result before reading them.
bool March(const V3& ro, const V3& rd, V3& hitP, Material& m) {
  double t = 0;
  for (int i = 0; i < 400 && t < 20; ++i) {
    const V3 p = ro + rd * t;
    const Hit h = Map(p);
    // The tolerance grows with distance, from 0.0015 at the eye to 0.012 at t = 7, since far
    // surfaces need less precision.
    if (h.d < 0.0015 * (1 + t)) {
      hitP = p;
      m = h.m;
      return true;
    }
    t += std::max(h.d, 0.002);
  }
  return false;
}

double Shadow(const V3& p, const V3& l) {
  double res = 1, t = 0.02;
  for (int i = 0; i < 80 && t < 6; ++i) {
    const double h = Map(p + l * t).d;
    if (h < 0.0008) return 0;
    // A near miss darkens the light in proportion to how closely the ray passes: a gap of 0.05 at
    // t = 1 gives 0.5. This produces soft shadow edges.
    res = std::min(res, 10 * h / t);
    t += std::max(h, 0.01);
  }
  return Clamp(res, 0.0, 1.0);
}

double Occlusion(const V3& p, const V3& n) {
  double occ = 0, w = 1;
  for (int i = 1; i <= 5; ++i) {
    const double h = 0.03 * i;
    // Over open ground the field at height h equals h and adds nothing; nearby geometry makes it
    // smaller, and the shortfall counts as occlusion, with closer probes weighing more.
    occ += w * (h - Map(p + n * h).d);
    w *= 0.6;
  }
  return Clamp(1 - 4 * occ, 0.0, 1.0);
}

const V3 kSun = Norm(V3(-0.55, 0.75, -0.45));

// Shaded colour (6-bit units) of a hit; `lit` windows are emissive.
Col Shade(const V3& p, Material m, const V3& rd) {
  const V3 n = Normal(p);
  const double diff = std::max(0.0, Dot(n, kSun));
  // The start is lifted 0.004 along the normal so that the shadow ray is less likely to catch the
  // surface it leaves. Planet and ring skip both shadow and occlusion.
  const double sh = m == kPlanet || m == kRing ? 1.0 : Shadow(p + n * 0.004, kSun);
  const double ao = m == kPlanet || m == kRing ? 1.0 : Occlusion(p, n);
  const double amb = 0.18 + 0.12 * n.y;
  const double light = diff * sh + amb * ao;
  const V3 refl = rd - n * (2 * Dot(rd, n));
  const double specular = std::pow(std::max(0.0, Dot(refl, kSun)), 24) * sh;
  switch (m) {
    case kRock: {
      const double band = Smooth(0.35, 0.65, Fbm(p.y * 11.0, (p.x + p.z) * 1.2, 3, 21));
      Col base = Mix(Col(34, 16, 5), Col(58, 36, 14), band);
      if (p.y < -0.9) base = Mix(base, Col(24, 14, 10), Clamp((-p.y - 0.9) * 0.9, 0.0, 1.0));
      return base * (0.22 + 1.15 * light);
    }
    case kGround: {
      const double g = Fbm(p.x * 9, p.z * 9, 3, 2);
      const Col base = Mix(Col(20, 34, 10), Col(34, 46, 16), g);
      return base * (0.3 + 1.0 * light);
    }
    case kTower: {
      // Window grid on the walls: lit ones glow, the others are glass.
      const double wx = std::fabs(n.x) > std::fabs(n.z) ? p.z : p.x;
      const int col = int(std::floor(wx * 55)), row = int(std::floor(p.y * 38));
      const bool wall = std::fabs(n.y) < 0.3;
      // Windows sit in odd rows, so lit floors alternate with solid ones; about a third glow, half
      // yellow and half cyan. Returning here bypasses the lighting, so they stay bright in shadow.
      if (wall && (row & 1) && Hash2(col, row, 77) < 0.32) return Hash2(col, row, 78) < 0.5 ? Col(63, 63, 30) : Col(40, 63, 63);
      const Col base = Col(38, 40, 48);
      return base * (0.25 + 0.95 * light) + Col(63, 63, 63) * (0.35 * specular);
    }
    case kDome: {
      const Col base = Col(20, 38, 52);
      return base * (0.3 + 0.8 * light) + Col(63, 63, 63) * (0.8 * specular);
    }
    case kSpire: return Col(50, 50, 56) * (0.3 + 0.9 * light) + Col(63, 63, 63) * (0.6 * specular);
    case kPlanet: {
      const V3 q = (p - kPlanetC) / kPlanetR;
      const double bands = Fbm(q.y * 6 + 2.0 * Fbm(q.x * 3, q.z * 3, 2, 4), q.x * 0.5, 3, 8);
      const Col base = Mix(Col(15, 30, 56), Col(40, 56, 63), bands);
      const double d2 = std::max(0.0, Dot(n, kSun));
      // Shadow of the ring on the disc is left out; a thin rim light instead.
      return base * (0.12 + 1.0 * d2) + Col(20, 30, 40) * std::pow(1 - std::fabs(Dot(n, rd)), 3) * 0.6;
    }
    case kRing: {
      const double r = Len(p - kPlanetC) / kPlanetR;
      const double stripes = 0.6 + 0.4 * std::sin(r * 38);
      return Col(52, 44, 30) * (0.45 + 0.55 * stripes);
    }
    case kNone: break;
  }
  return Col(0, 0, 0);
}

// Restricts each material to its own palette entries, so dithering cannot mix in foreign hues.
IndexSet SetFor(Material m) {
  switch (m) {
    case kRock: return {251, 176, 249, 166, 182, 148, 188, 189, 149, 201, 202, 124, 125, 69, 70, 51, 219};
    case kGround: return Join({HueFamily(90, 40, false), {251, 242, 243}});
    case kTower:
    case kSpire: return Join({Greys(), {234, 250, 188 + 8, 233, 36, 35, 98, 98}});
    case kDome: return Join({HueFamily(205, 30, false), {251, 242, 255}});
    case kPlanet: return Join({HueFamily(210, 28, false), {251, 242, 243}});
    case kRing: return {252, 183, 189, 237, 219, 231};
    case kNone: break;
  }
  return AllDrawing();
}

void DrawIsland(Canvas& c) {
  constexpr int kX0 = 4, kX1 = 315, kY0 = 4, kY1 = 97;  // render window
  const V3 eye(0.35, 1.45, -6.6), target(0.9, -0.2, 0);
  // Builds the camera axes; this cross product order makes rt point to the right of the picture
  // and up point upwards.
  const V3 fw = Norm(target - eye), rt = Norm(Cross(V3(0, 1, 0), fw)), up = Cross(fw, rt);
  const double focal = 2.0;
  const double cx = 138, cy = 50, scale = 1.0 / 132.0;  // pixels to image plane
  for (int y = kY0; y <= kY1; ++y)
    for (int x = kX0; x <= kX1; ++x) {
      Col sum;
      int hits = 0;
      Material first = kNone;
      for (int sj = 0; sj < 2; ++sj)
        for (int si = 0; si < 2; ++si) {
          // Pixel (138, 50) lies on the view axis, and 132 pixels make one image plane unit. v is
          // negated because rows count downwards.
          const double u = (x + 0.25 + 0.5 * si - cx) * scale, v = -(y + 0.25 + 0.5 * sj - cy) * scale;
          const V3 rd = Norm(fw * focal + rt * u + up * v);
          V3 p;
          Material m;
          if (March(eye, rd, p, m)) {
            sum += Shade(p, m, rd);
            // The first hit picks the palette set, but a tower overrides it, so small buildings
            // keep their colours against rock or ground.
            if (first == kNone || m == kTower) first = m;
            ++hits;
          }
        }
      // Pixels with fewer than two of four samples hit stay untouched. The others average over the
      // hits alone, so no background colour bleeds into the edges.
      if (hits < 2) continue;
      const Col col = sum / hits;
      // Catches pixels dominated by yellow windows, (63, 63, 30); cyan ones fail the blue test.
      // They get index 98 flat, since dithering would break up such small lights.
      const bool glow = first == kTower && col.x > 38 && col.z < 34 && col.y > 58;
      // Rock, planet and ring are shaded in bands of their colours, dithered only
      // across the middle of each step, so that no checkerboard shows in the
      // mid-tones.
      const double dither = first == kRock ? 0.35 : first == kPlanet || first == kRing ? 0.45 : 1.0;
      c.Set(x, y, glow ? 98 : Dither(col, SetFor(first), x, y, dither));
    }
}

// ------------------------------------------------------------ the banner
// A cloth band rising gently from left to right with soft folds and
// swallowtail ends; the lettering follows it.
double BannerMid(double x) { return Lerp(155.5, 143.5, (x - 1) / 316.0) + 1.6 * std::sin(x * 0.045 + 0.6); }
constexpr double kBannerHalf = 13.5;

void DrawBanner(Canvas& c) {
  const IndexSet reds = {176, 165, 147, 123, 93, 31, 68, 50, 38, 249, 200, 188, 182};
  // The text is rendered four times oversize and cropped to its ink, so that Resample fills the
  // 276 x 19 box exactly with smooth coverage.
  const Mask hi = CropToInk(RenderText(kFontBlockBlack, "TALLDRIFTER", 96 * 4, 0, 10 * 4));
  constexpr int kTx0 = 22, kTw = 276, kTh = 19;
  Mask text(kTw, kTh);
  text = Resample(hi, kTw, kTh);
  auto textAt = [&](int x, int y) -> float {
    // Measures the row from the banner's middle in this column, so the letters shift up and down
    // with the wave but stay upright.
    const double v = y + 0.5 - BannerMid(x + 0.5) + kTh / 2.0 - 0.5;
    return text.Sample(x - kTx0 + 0.5, v);
  };
  auto inText = [&](int x, int y) { return textAt(x, y) >= 0.5f; };
  for (int y = 120; y < 190; ++y)
    for (int x = 1; x <= 317; ++x) {
      const double mid = BannerMid(x + 0.5);
      const double d = (y + 0.5) - mid;
      // Swallowtail notches, 10 pixels deep, at both ends.
      const double endDist = std::min(x - 1.0, 317.0 - x);
      // At the very end the notch removes everything within 9 pixels of the middle, five pixels
      // further in 4.5, and at ten nothing.
      if (endDist < 10 && std::fabs(d) < (10 - endDist) * 0.9) continue;
      if (std::fabs(d) > kBannerHalf) continue;
      const bool rim = std::fabs(d) > kBannerHalf - 1 || endDist < 1 ||
                       (endDist < 10 && std::fabs(d) < (10 - endDist) * 0.9 + 1.2);
      if (rim) {
        c.Set(x, y, 176);
        continue;
      }
      if (inText(x, y)) {
        // Chrome: sky-bright top, a hard dark horizon under the middle,
        // light coming back up from the ground.
        const double v = (d + kTh / 2.0) / kTh;
        // Brightness by height in the letter: 63 at the top, 50.5 at a quarter, 12 in the horizon
        // from 0.5 to 0.58, then 24 rising to 52 at the foot.
        const double lvl = v < 0.5 ? Lerp(63, 38, v / 0.5) : (v < 0.58 ? 12 : Lerp(24, 52, (v - 0.58) / 0.42));
        const bool edgeTop = !inText(x, y - 1);
        c.Set(x, y, Dither(Col(lvl, lvl, lvl + 1.5) + Col(8, 8, 8) * (edgeTop ? 1 : 0), Greys(), x, y));
        continue;
      }
      // The extra diagonal test makes the outline heavier at the lower right of the letters.
      const bool outline = inText(x - 1, y) || inText(x + 1, y) || inText(x, y - 1) || inText(x, y + 1) ||
                           inText(x - 1, y - 1);
      if (outline) {
        c.Set(x, y, 251);
        continue;
      }
      // Cloth: folds from the wave's slope, a lighter hem near the edges.
      const double slope = std::cos(x * 0.045 + 0.6);
      const double v = (d + kBannerHalf) / (2 * kBannerHalf);
      double t = 0.62 - 0.25 * slope - 0.28 * (v - 0.5);
      if (std::fabs(d) > kBannerHalf - 3 && std::fabs(d) <= kBannerHalf - 2) t += 0.22;
      if (inText(x - 2, y - 2) || inText(x - 1, y - 2)) t -= 0.3;  // shadow of the letters
      // Both branches meet at pure (63, 3, 3) for t = 0.6, so there is no visible jump between the
      // dark and the light half of the ramp.
      const Col col = t < 0.6 ? Col(63, 3, 3) * Lerp(0.3, 1.0, t / 0.6) : Mix(Col(63, 3, 3), Col(63, 40, 34), (t - 0.6) / 0.4);
      c.Set(x, y, Dither(col, reds, x, y));
    }
}

}  // namespace

// The island stays within rows 4 to 97 and the banner within 120 to 189, so neither overwrites the
// other.
void DrawPanels3(Canvas& c) {
  DrawIsland(c);
  DrawBanner(c);
}

}  // namespace pic
