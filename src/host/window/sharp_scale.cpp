#include "host/window/sharp_scale.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace td::window {

namespace {

// One 0x00RRGGBB pixel: a * (256 - w) + b * w, per channel, rounded. Red
// and blue share one product (their fields cannot reach each other).
inline std::uint32_t BlendPixel(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  const std::uint32_t v = 256 - w;
  const std::uint32_t rb = ((a & 0xFF00FF) * v + (b & 0xFF00FF) * w + 0x800080) >> 8;
  const std::uint32_t g = ((a & 0xFF00) * v + (b & 0xFF00) * w + 0x8000) >> 8;
  return (rb & 0xFF00FF) | (g & 0xFF00);
}

// Two rows blended byte by byte, the same rounding as BlendPixel; the
// compiler turns this into 16-bit vector multiplies.
void BlendRows(const std::uint32_t* __restrict a, const std::uint32_t* __restrict b, int w,
               std::uint32_t* __restrict out, int pixels) {
  const auto* pa = reinterpret_cast<const std::uint8_t*>(a);
  const auto* pb = reinterpret_cast<const std::uint8_t*>(b);
  auto* po = reinterpret_cast<std::uint8_t*>(out);
  const auto wb = static_cast<std::uint16_t>(w);
  const auto wa = static_cast<std::uint16_t>(256 - w);
  const int bytes = pixels * 4;
  for (int i = 0; i < bytes; ++i) {
    const auto sum = static_cast<std::uint16_t>(pa[i] * wa + pb[i] * wb + 128);
    po[i] = static_cast<std::uint8_t>(sum >> 8);
  }
}

// Each source pixel K times: K known to the compiler, so that the copies
// become one or two vector stores.
template <int K>
void Repeat(const std::uint32_t* __restrict row, int n, std::uint32_t* __restrict out) {
  for (int i = 0; i < n; ++i) {
    const std::uint32_t p = row[i];
    for (int j = 0; j < K; ++j) out[i * K + j] = p;
  }
}

}  // namespace

std::vector<SharpTap> SharpAxisTaps(int source, int target) {
  assert(source >= 1 && target >= 1);
  const std::int64_t k = std::max(1, target / source);
  const std::int64_t stage = k * source;
  const std::int64_t twice = 2 * std::int64_t{target};
  std::vector<SharpTap> taps(static_cast<std::size_t>(target));
  for (int i = 0; i < target; ++i) {
    // The centre of output pixel i on the stage, less half a stage pixel,
    // in units of 1 / (2 * target) stage pixels.
    const std::int64_t at = (2 * std::int64_t{i} + 1) * stage - target;
    std::int64_t j = 0;
    std::int64_t w = 0;
    if (at > 0) {
      j = at / twice;
      w = ((at % twice) * 256 + target) / twice;
      if (w == 256) ++j, w = 0;
    }
    if (j >= stage - 1) j = stage - 1, w = 0;
    const std::int64_t a = j / k;
    if ((j + 1) / k == a) w = 0;  // both samples inside one source pixel
    taps[static_cast<std::size_t>(i)] = {static_cast<int>(a), static_cast<int>(w)};
  }
  return taps;
}

void SharpScaler::plan(int srcW, int srcH, int dstW, int dstH) {
  if (srcW == srcW_ && srcH == srcH_ && dstW == dstW_ && dstH == dstH_) return;
  srcW_ = srcW, srcH_ = srcH, dstW_ = dstW, dstH_ = dstH;
  across_ = SharpAxisTaps(srcW, dstW);
  down_ = SharpAxisTaps(srcH, dstH);
  wholeFactor_ = dstW % srcW == 0 ? dstW / srcW : 0;
  for (auto& row : wide_) row.assign(static_cast<std::size_t>(dstW), 0);
}

void SharpScaler::widenRow(const std::uint32_t* row, std::uint32_t* out) const {
  switch (wholeFactor_) {
    case 1: std::memcpy(out, row, static_cast<std::size_t>(srcW_) * 4); return;
    case 2: Repeat<2>(row, srcW_, out); return;
    case 3: Repeat<3>(row, srcW_, out); return;
    case 4: Repeat<4>(row, srcW_, out); return;
    case 5: Repeat<5>(row, srcW_, out); return;
    case 6: Repeat<6>(row, srcW_, out); return;
    case 7: Repeat<7>(row, srcW_, out); return;
    case 8: Repeat<8>(row, srcW_, out); return;
    default: break;
  }
  for (int x = 0; x < dstW_; ++x) {
    const SharpTap t = across_[static_cast<std::size_t>(x)];
    const std::uint32_t p = row[t.index];
    out[x] = t.weight == 0 ? p : BlendPixel(p, row[t.index + 1], static_cast<std::uint32_t>(t.weight));
  }
}

void SharpScaler::scale(const ConstImage& from, const Image& to) {
  assert(from.width >= 1 && from.height >= 1 && to.width >= 1 && to.height >= 1);
  plan(from.width, from.height, to.width, to.height);
  wideRow_[0] = wideRow_[1] = -1;
  // Rows a and a + 1 differ in parity, so the two buffers never evict a
  // row that the same output row needs.
  auto wide = [&](int r) -> const std::uint32_t* {
    std::vector<std::uint32_t>& buffer = wide_[r & 1];
    if (wideRow_[r & 1] != r) {
      widenRow(from.pixels + r * from.pitch, buffer.data());
      wideRow_[r & 1] = r;
    }
    return buffer.data();
  };
  const std::size_t rowBytes = static_cast<std::size_t>(to.width) * 4;
  for (int y = 0; y < to.height; ++y) {
    const SharpTap t = down_[static_cast<std::size_t>(y)];
    std::uint32_t* out = to.pixels + y * to.pitch;
    if (t.weight == 0) {
      std::memcpy(out, wide(t.index), rowBytes);
    } else {
      const std::uint32_t* a = wide(t.index);
      BlendRows(a, wide(t.index + 1), t.weight, out, to.width);
    }
  }
}

void SharpScale(const ConstImage& from, const Image& to) {
  SharpScaler scaler;
  scaler.scale(from, to);
}

}  // namespace td::window
