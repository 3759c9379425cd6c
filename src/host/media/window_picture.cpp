#include "host/media/window_picture.h"

#include <algorithm>
#include <cassert>

#include "host/window/picture_geometry.h"

namespace td::media {

namespace {

// Output pixel i of one axis: source pixel `index`, blended with index + 1
// by weight / 256.
struct Tap {
  int index = 0;
  int weight = 0;
};

// Sharp scaling along one axis: nearest neighbour into a stage of k whole
// times the source (the largest k that fits, at least 1), then linear from
// the stage to the target, sampled at each output pixel's centre.
std::vector<Tap> AxisTaps(int source, int target) {
  const std::int64_t stage = std::int64_t{source} * std::max(1, target / source);
  std::vector<Tap> taps(static_cast<std::size_t>(target));
  for (int i = 0; i < target; ++i) {
    // The centre of output pixel i in stage pixels, less half a pixel:
    // u = ((2i + 1) * stage - target) / (2 * target).
    const std::int64_t num = (2 * std::int64_t{i} + 1) * stage - target;
    const std::int64_t den = 2 * std::int64_t{target};
    const std::int64_t u0 = num >= 0 ? num / den : -1;
    const std::int64_t k = stage / source;
    const auto left = static_cast<int>(std::clamp<std::int64_t>(u0, 0, stage - 1) / k);
    const auto right = static_cast<int>(std::clamp<std::int64_t>(u0 + 1, 0, stage - 1) / k);
    Tap& t = taps[static_cast<std::size_t>(i)];
    t.index = left;
    if (right != left) t.weight = static_cast<int>((256 * (num - u0 * den) + den / 2) / den);
    if (t.weight == 256) t = {right, 0};
  }
  return taps;
}

std::uint32_t Blend(std::uint32_t a, std::uint32_t b, int w) {
  if (w == 0) return a;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    out |= static_cast<std::uint32_t>((ca * (256 - w) + cb * w + 128) >> 8) << shift;
  }
  return out;
}

}  // namespace

PictureSize PictureInWindow(int width, int height) {
  const window::Rect fit = window::FitPicture(width, height);
  return {fit.w, fit.h};
}

void DrawAsWindow(const Frame& frame, int width, int height, Picture& out) {
  assert(width >= 1 && height >= 1);
  out.width = width;
  out.height = height;
  out.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  const window::Rect fit = window::FitPicture(width, height);
  const std::vector<Tap> across = AxisTaps(Frame::kWidth, fit.w);
  const std::vector<Tap> down = AxisTaps(Frame::kHeight, fit.h);
  std::vector<std::uint32_t> rows[2];
  auto wide = [&](int sourceRow, std::vector<std::uint32_t>& row) {
    row.resize(static_cast<std::size_t>(fit.w));
    const std::uint32_t* src = frame.pixels.data() + static_cast<std::size_t>(sourceRow) * Frame::kWidth;
    for (int x = 0; x < fit.w; ++x) {
      const Tap& t = across[static_cast<std::size_t>(x)];
      row[static_cast<std::size_t>(x)] =
          Blend(src[t.index], src[std::min(t.index + 1, Frame::kWidth - 1)], t.weight);
    }
  };
  for (int y = 0; y < fit.h; ++y) {
    const Tap& t = down[static_cast<std::size_t>(y)];
    wide(t.index, rows[0]);
    if (t.weight != 0) wide(std::min(t.index + 1, Frame::kHeight - 1), rows[1]);
    std::uint32_t* dst = out.pixels.data() + static_cast<std::size_t>(fit.y + y) * width + fit.x;
    for (int x = 0; x < fit.w; ++x) {
      const auto i = static_cast<std::size_t>(x);
      dst[x] = t.weight == 0 ? rows[0][i] : Blend(rows[0][i], rows[1][i], t.weight);
    }
  }
}

}  // namespace td::media
