#include "host/scale/sharp_scale.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace td::window {

namespace {

constexpr int kSlack = 8;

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
  spans_.clear();
  for (const SharpTap& t : across_) {
    Span* open = spans_.empty() ? nullptr : &spans_.back();
    const bool extends = open != nullptr && open->index == t.index && open->weight == 0;
    if (!extends) open = &spans_.emplace_back(Span{t.index, 0, 0});
    if (t.weight == 0) {
      ++open->copies;
    } else {
      open->weight = static_cast<std::uint32_t>(t.weight);
    }
  }
  for (auto& row : wide_) row.assign(static_cast<std::size_t>(dstW + kSlack), 0);
  blended_.assign(static_cast<std::size_t>(srcW), 0);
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
  // Runs of copies, each followed by at most one blended pixel: few and
  // predictable branches.
  // Short runs are written kSlack wide (vector stores) and overlapped by
  // the next one; `out` has kSlack pixels of room at its end for that.
  for (const Span& span : spans_) {
    const std::uint32_t p = row[span.index];
    if (span.copies <= kSlack) {
      for (int c = 0; c < kSlack; ++c) out[c] = p;
    } else {
      for (int c = 0; c < span.copies; ++c) out[c] = p;
    }
    out += span.copies;
    if (span.weight != 0) *out++ = BlendPixel(p, row[span.index + 1], span.weight);
  }
}

void SharpScaler::scale(const ConstImage& from, const Image& to) {
  scaleRows(from, to, nullptr, nullptr);
}

void SharpScaler::scaleChanged(const ConstImage& from, const Image& to,
                               const std::vector<std::uint8_t>& changed,
                               std::vector<RowRun>& written) {
  assert(changed.size() == static_cast<std::size_t>(from.height));
  written.clear();
  scaleRows(from, to, changed.data(), &written);
}

void SharpScaler::scaleRows(const ConstImage& from, const Image& to, const std::uint8_t* changed,
                            std::vector<RowRun>* written) {
  assert(from.width >= 1 && from.height >= 1 && to.width >= 1 && to.height >= 1);
  plan(from.width, from.height, to.width, to.height);
  // Across first, each source row once, into two buffers: rows a and a + 1
  // differ in parity, so neither evicts a row that the same output row
  // needs. Then down.
  int widened[2] = {-1, -1};
  auto wide = [&](int r) -> const std::uint32_t* {
    std::vector<std::uint32_t>& buffer = wide_[r & 1];
    if (widened[r & 1] != r) {
      widenRow(from.pixels + r * from.pitch, buffer.data());
      widened[r & 1] = r;
    }
    return buffer.data();
  };
  const std::size_t rowBytes = static_cast<std::size_t>(to.width) * 4;
  for (int y = 0; y < to.height; ++y) {
    const SharpTap t = down_[static_cast<std::size_t>(y)];
    if (changed != nullptr && changed[t.index] == 0 && (t.weight == 0 || changed[t.index + 1] == 0)) {
      continue;
    }
    if (written != nullptr) {
      if (written->empty() || written->back().end != y) written->push_back({y, y});
      written->back().end = y + 1;
    }
    std::uint32_t* out = to.pixels + y * to.pitch;
    const std::uint32_t* row = from.pixels + t.index * from.pitch;
    if (wholeFactor_ != 0) {
      // Nothing to blend across: straight into the target, the edge step
      // down done first on the narrow source rows (the same result, a
      // quarter of the work at 4x). Each source pixel a whole number of
      // times is as cheap as a copy.
      if (t.weight != 0) BlendRows(row, row + from.pitch, t.weight, blended_.data(), from.width);
      widenRow(t.weight != 0 ? blended_.data() : row, out);
    } else if (t.weight == 0) {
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
