#include "host/scale/sharp_scale.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "host/scale/blend_pixel.h"
#include "host/scale/row_values.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace td::scale {

namespace {

constexpr int kSlack = 8;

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

#if defined(__SSE2__)
constexpr bool kCanStream = true;

// Output vector M (4 pixels) of a group of 4 source pixels, each K times:
// lane l shows source pixel (4M + l) / K of the group.
template <int K, int M>
__m128i GroupVector(__m128i group) {
  constexpr int kShuffle = ((4 * M) / K) | ((4 * M + 1) / K) << 2 | ((4 * M + 2) / K) << 4 |
                           ((4 * M + 3) / K) << 6;
  return _mm_shuffle_epi32(group, kShuffle);
}

template <int K, int... M>
void StreamGroup(__m128i group, std::uint32_t* out, std::integer_sequence<int, M...>) {
  (_mm_stream_si128(reinterpret_cast<__m128i*>(out) + M, GroupVector<K, M>(group)), ...);
}

// Each source pixel K times, with non-temporal stores: four source pixels
// make K whole 16-byte stores. `out` is 16-byte aligned.
template <int K>
void StreamRepeat(const std::uint32_t* __restrict row, int n, std::uint32_t* __restrict out) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    StreamGroup<K>(group, out + i * K, std::make_integer_sequence<int, K>{});
  }
  for (; i < n; ++i) {
    for (int j = 0; j < K; ++j) {
      _mm_stream_si32(reinterpret_cast<int*>(out + i * K + j), static_cast<int>(row[i]));
    }
  }
}

// n pixels from a row in this core's caches into `out`: the whole lines
// with non-temporal stores (see SplitIntoLines).
void StreamCopy(const std::uint32_t* __restrict from, int n, std::uint32_t* __restrict out) {
  const LineSplit split = SplitIntoLines(out, n);
  std::memcpy(out, from, static_cast<std::size_t>(split.head) * 4);
  const int end = split.head + split.body;
  for (int i = split.head; i < end; i += 4) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
  }
  std::memcpy(out + end, from + end, static_cast<std::size_t>(n - end) * 4);
}

// BlendRows into `out`, its whole lines with non-temporal stores (see
// SplitIntoLines).
void StreamBlendRows(const std::uint32_t* __restrict a, const std::uint32_t* __restrict b, int w,
                     std::uint32_t* __restrict out, int n) {
  const auto wa = static_cast<std::uint32_t>(256 - w), wb = static_cast<std::uint32_t>(w);
  const LineSplit split = SplitIntoLines(out, n);
  for (int i = 0; i < split.head; ++i) out[i] = BlendPixel(a[i], b[i], wb);
  const __m128i zero = _mm_setzero_si128();
  const __m128i va16 = _mm_set1_epi16(static_cast<short>(wa));
  const __m128i vb16 = _mm_set1_epi16(static_cast<short>(wb));
  const __m128i half = _mm_set1_epi16(128);
  // Per byte a * (256 - w) + b * w + 128, at most 65,408: unsigned 16 bits.
  auto blend = [&](__m128i x, __m128i y) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(x, va16), _mm_mullo_epi16(y, vb16)), half), 8);
  };
  const int end = split.head + split.body;
  for (int i = split.head; i < end; i += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i lo = blend(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
    const __m128i hi = blend(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
  for (int i = end; i < n; ++i) out[i] = BlendPixel(a[i], b[i], wb);
}
#else
constexpr bool kCanStream = false;
#endif

// Orders the non-temporal stores before whatever tells the reader that the
// pixels are there.
void StreamFence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// Read prefetches of a row every kStride bytes and of its last byte, kept
// in the caches as `kLocality` says (__builtin_prefetch's third argument).
template <std::size_t kStride, int kLocality>
void PrefetchRow(const std::uint32_t* row, std::size_t bytes) {
  const auto* p = reinterpret_cast<const char*>(row);
  for (std::size_t b = 0; b < bytes; b += kStride) __builtin_prefetch(p + b, 0, kLocality);
  __builtin_prefetch(p + bytes - 1, 0, kLocality);
}

// Each 4 KiB page of a target row, a few rows before it is written, so
// that the page's address translation is ready when the streaming stores
// come instead of stalling them (what it saves: bench/window/README.md,
// "Streaming the rows into the surface"); nothing kept in the caches.
constexpr auto WarmRow = PrefetchRow<4096, 0>;

constexpr int kWarmAhead = 2;  // rows

// A source row into this core's caches (the program's thread drew the
// frame on another core), a few output rows before its first is made
// from it, so that its reads do not stall the row's stores.
constexpr auto FetchRow = PrefetchRow<64, 3>;

constexpr int kFetchAhead = 3;  // output rows

}  // namespace

SharpScaler::SharpScaler(TargetWrites writes, Vectors vectors)
    : writes_(writes),
      widestGroup_(vectors == Vectors::Baseline ? 0
                   : vectors == Vectors::Best && HaveAvx512() ? 16
                   : HaveAvx2()                               ? 8
                                                              : 0) {}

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
  values_ = false;
  if (kCanStream && writes_ == TargetWrites::Streaming && wholeFactor_ == 0) {
    for (int group = widestGroup_; group >= 8 && !values_; group /= 2) values_ = planValues(group);
  }
}

bool SharpScaler::planValues(int group) {
  group_ = group;
  std::vector<std::int32_t> taps;  // per value, its source pixel
  valueWeight_.clear(), slot_.clear();
  auto add = [&](int index, std::uint32_t weight, int pixels) {
    slot_.insert(slot_.end(), static_cast<std::size_t>(pixels), static_cast<std::int32_t>(taps.size()));
    taps.push_back(index), valueWeight_.push_back(static_cast<std::int32_t>(weight));
  };
  for (const Span& span : spans_) {
    if (span.copies > 0) add(span.index, 0, span.copies);
    if (span.weight != 0) add(span.index, span.weight, 1);
  }
  valueCount_ = static_cast<int>(taps.size());
  const auto g = static_cast<std::size_t>(group);
  const std::size_t padded = (taps.size() + g - 1) / g * g;
  taps.resize(padded, taps.back()), valueWeight_.resize(padded, 0);
  valueFirst_.clear(), valueAt_.clear();
  for (std::size_t k = 0; k < padded; ++k) {
    if (k % g == 0) valueFirst_.push_back(taps[k]);
    valueAt_.push_back(taps[k] - valueFirst_.back());
    if (valueAt_.back() >= group) return false;
  }
  slot_.resize(slot_.size() + kValuePadding, slot_.back());
  for (auto& row : wide_) row.assign(padded + kValuePadding, 0);
  blended_.assign(padded + kValuePadding, 0);
  paddedRow_.assign(static_cast<std::size_t>(srcW_ + kValuePadding), 0);
  for (auto& row : spreadRow_) row.assign(static_cast<std::size_t>(dstW_ + 16 + 16 + kValuePadding), 0);  // to align
  return true;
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
  widened_.forget();
  spreadFor_.forget();
  firstEqual_.assign(static_cast<std::size_t>(from.height), -1);
  // Streamed: every row, of a whole multiple across up to 8 or with edge
  // steps across; a multiple beyond 8 keeps the ordinary stores.
  const bool streaming = kCanStream && writes_ == TargetWrites::Streaming && wholeFactor_ <= 8;
  const std::size_t rowBytes = static_cast<std::size_t>(to.width) * 4;
  const std::size_t sourceBytes = static_cast<std::size_t>(from.width) * 4;
  int fetched = -1;  // the source rows up to this one are fetched (those to be read)
  for (int y = 0; y < to.height; ++y) {
    const SharpTap t = down_[static_cast<std::size_t>(y)];
    if (streaming) {
      const SharpTap ahead = down_[static_cast<std::size_t>(std::min(y + kFetchAhead, to.height - 1))];
      for (const int last = std::min(ahead.index + 1, from.height - 1); fetched < last;) {
        ++fetched;
        if (changed == nullptr || changed[fetched] != 0) FetchRow(from.pixels + fetched * from.pitch, sourceBytes);
      }
    }
    if (changed != nullptr && changed[t.index] == 0 && (t.weight == 0 || changed[t.index + 1] == 0)) {
      continue;
    }
    if (written != nullptr) {
      if (written->empty() || written->back().end != y) written->push_back({y, y});
      written->back().end = y + 1;
    }
    std::uint32_t* out = to.pixels + y * to.pitch;
    if (streaming && y + kWarmAhead < to.height) WarmRow(out + kWarmAhead * to.pitch, rowBytes);
    if (!streaming || !streamRow(from, y, out)) scaleRowCached(from, to, y, out);
  }
  if (streaming) StreamFence();
}

// Across first, each source row once, into two buffers.
const std::uint32_t* SharpScaler::wide(const ConstImage& from, int r) {
  bool fill = false;
  const int slot = widened_.pick(r, fill);
  if (fill) {
    const std::uint32_t* row = from.pixels + r * from.pitch;
    if (values_) {
      // The row's last values read a few pixels past its end: the next
      // row's, or, for the last row, a copy's room.
      const bool roomAfter = r + 1 < from.height && from.width >= kValuePadding;
      if (!roomAfter) std::memcpy(paddedRow_.data(), row, static_cast<std::size_t>(srcW_) * 4);
      const auto values = group_ == 16 ? RowValues16 : RowValues8;
      values(roomAfter ? row : paddedRow_.data(), valueFirst_.data(), valueAt_.data(), valueWeight_.data(),
             valueCount_, wide_[slot].data());
    } else {
      widenRow(row, wide_[slot].data());
    }
  }
  return wide_[slot].data();
}

int SharpScaler::firstEqual(const ConstImage& from, int r) {
  // Up to a row known, or the first of the run; then the rows on the way.
  const std::size_t rowBytes = static_cast<std::size_t>(from.width) * 4;
  int top = r;
  while (firstEqual_[static_cast<std::size_t>(top)] < 0 && top > 0 &&
         std::memcmp(from.pixels + (top - 1) * from.pitch, from.pixels + top * from.pitch, rowBytes) == 0) {
    --top;
  }
  const int first = firstEqual_[static_cast<std::size_t>(top)] >= 0 ? firstEqual_[static_cast<std::size_t>(top)] : top;
  for (int k = top; k <= r; ++k) firstEqual_[static_cast<std::size_t>(k)] = first;
  return first;
}

SharpTap SharpScaler::tapOf(const ConstImage& from, int y) {
  SharpTap t = down_[static_cast<std::size_t>(y)];
  if (t.weight != 0 && firstEqual(from, t.index + 1) == firstEqual(from, t.index)) t.weight = 0;
  return t;
}

void SharpScaler::scaleRowCached(const ConstImage& from, const Image& to, int y, std::uint32_t* out) {
  const SharpTap t = tapOf(from, y);
  const std::uint32_t* row = from.pixels + t.index * from.pitch;
  if (wholeFactor_ != 0) {
    // Nothing to blend across: straight into the target, the edge step
    // down done first on the narrow source rows (the same result, a
    // quarter of the work at 4x). Each source pixel a whole number of
    // times is as cheap as a copy.
    if (t.weight != 0) BlendRows(row, row + from.pitch, t.weight, blended_.data(), from.width);
    widenRow(t.weight != 0 ? blended_.data() : row, out);
  } else if (t.weight == 0) {
    std::memcpy(out, wide(from, firstEqual(from, t.index)), static_cast<std::size_t>(to.width) * 4);
  } else {
    const std::uint32_t* a = wide(from, firstEqual(from, t.index));
    BlendRows(a, wide(from, t.index + 1), t.weight, out, to.width);
  }
}

const std::uint32_t* SharpScaler::spread(const ConstImage& from, int first, const std::uint32_t* out) {
  bool fill = false;
  const int slot = spreadFor_.pick(first, fill);
  if (fill) {
    // At the target's offset within a cache line, so that the copy's
    // loads are whole lines where its stores are.
    const auto base = (reinterpret_cast<std::uintptr_t>(spreadRow_[slot].data()) + 63) / 64 * 64;
    spreadAt_[slot] = reinterpret_cast<std::uint32_t*>(base + (reinterpret_cast<std::uintptr_t>(out) & 63));
    (group_ == 16 ? SpreadValuesCached16 : SpreadValuesCached8)(wide(from, first), slot_.data(), dstW_,
                                                                spreadAt_[slot]);
  }
  return spreadAt_[slot];
}

bool SharpScaler::streamRow(const ConstImage& from, int y, std::uint32_t* out) {
#if defined(__SSE2__)
  const SharpTap t = tapOf(from, y);
  if (wholeFactor_ == 0) {
    // Edge steps across: the source rows scaled across once each (once
    // for a run of equal rows), in the row buffers, then copied or
    // blended down into the target.
    if (values_) {
      // The same with the rows as values: each run's spread once into a
      // row of this core's and streamed from there into every output row
      // that copies it (mode 13h's two scan lines a pixel row make four of
      // fullscreen's output rows). A blend down, with AVX2, of the two
      // runs' spread rows; with AVX-512 of their values, then spread.
      const int first = firstEqual(from, t.index);
      if (t.weight != 0 && group_ == 8) {
        const std::uint32_t* above = spread(from, first, out);  // before the row below: spread() keeps the two
        BlendRowsStreamed8(above, spread(from, t.index + 1, out), t.weight, dstW_, out);
        return true;
      }
      if (t.weight != 0) {
        const std::uint32_t* above = wide(from, first);  // before the row below: wide() keeps the two
        BlendValues16(above, wide(from, t.index + 1), t.weight, valueCount_, blended_.data());
        SpreadValues16(blended_.data(), slot_.data(), dstW_, out);
        return true;
      }
      (group_ == 16 ? CopyRow16 : CopyRow8)(spread(from, first, out), dstW_, out);
    } else if (t.weight == 0) {
      StreamCopy(wide(from, firstEqual(from, t.index)), dstW_, out);
    } else {
      const std::uint32_t* a = wide(from, firstEqual(from, t.index));
      StreamBlendRows(a, wide(from, t.index + 1), t.weight, out, dstW_);
    }
    return true;
  }
  if ((reinterpret_cast<std::uintptr_t>(out) & 15) != 0) return false;
  const std::uint32_t* row = from.pixels + t.index * from.pitch;
  if (t.weight != 0) BlendRows(row, row + from.pitch, t.weight, blended_.data(), from.width);
  const std::uint32_t* source = t.weight != 0 ? blended_.data() : row;
  switch (wholeFactor_) {
    case 1: StreamRepeat<1>(source, srcW_, out); break;
    case 2: StreamRepeat<2>(source, srcW_, out); break;
    case 3: StreamRepeat<3>(source, srcW_, out); break;
    case 4: StreamRepeat<4>(source, srcW_, out); break;
    case 5: StreamRepeat<5>(source, srcW_, out); break;
    case 6: StreamRepeat<6>(source, srcW_, out); break;
    case 7: StreamRepeat<7>(source, srcW_, out); break;
    default: StreamRepeat<8>(source, srcW_, out); break;
  }
  return true;
#else
  (void)from, (void)y, (void)out;
  return false;
#endif
}

}  // namespace td::scale
