// See compose_vector.h. Built for every target: the AVX-512 code is in
// functions compiled for those extensions alone, so the package still runs
// on the baseline x86-64, and other targets (WebAssembly) get none of it.
#include "vga/compose_vector.h"

#include <cassert>

#include "vga/compose.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TD_COMPOSE_VECTOR 1
#include <immintrin.h>
#endif

namespace td {

#ifdef TD_COMPOSE_VECTOR

bool VectorComposeSupported() {
  __builtin_cpu_init();  // also when asked before main
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi");
}

namespace {

#define TD_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

// `vpunpck*` interleave within each 128-bit lane: after the byte and word
// unpacks, pixel vector j holds in lane L the pixels of index positions
// 16L + 4j .. 16L + 4j + 3. The indices are put in that order first, so
// that vector j holds pixels 16j .. 16j + 15 in order.
constexpr std::array<std::uint8_t, 64> UnpackOrder() {
  std::array<std::uint8_t, 64> order{};
  for (int lane = 0; lane < 4; ++lane) {
    for (int j = 0; j < 4; ++j) {
      for (int m = 0; m < 4; ++m) {
        order[static_cast<std::size_t>(16 * lane + 4 * j + m)] =
            static_cast<std::uint8_t>(16 * j + 4 * lane + m);
      }
    }
  }
  return order;
}
alignas(64) constexpr std::array<std::uint8_t, 64> kUnpackOrder = UnpackOrder();

struct Plane {
  __m512i t0, t1, t2, t3;  // entries 0-63, 64-127, 128-191, 192-255
};

TD_VBMI Plane LoadPlane(const std::array<std::uint8_t, 256>& p) {
  return {_mm512_load_si512(p.data()), _mm512_load_si512(p.data() + 64),
          _mm512_load_si512(p.data() + 128), _mm512_load_si512(p.data() + 192)};
}

// 64 bytes of the plane at `at`; `high` marks the indices from 128 on.
TD_VBMI __m512i Look(const Plane& p, __m512i at, __mmask64 high) {
  const __m512i low = _mm512_permutex2var_epi8(p.t0, at, p.t1);
  const __m512i up = _mm512_permutex2var_epi8(p.t2, at, p.t3);
  return _mm512_mask_blend_epi8(high, low, up);
}

struct Tables {
  Plane blue, green, red;
  __m512i order;
};

struct Pixels64 {
  __m512i v[4];  // pixels 0-15, 16-31, 32-47, 48-63
};

// The 64 pixels of 64 indices.
TD_VBMI Pixels64 Lookup(const Tables& t, __m512i raw) {
  // The zero-masking form: GCC 12's plain one reads an undefined vector,
  // which its -Wmaybe-uninitialized reports.
  const __m512i index = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, t.order, raw);
  const __mmask64 high = _mm512_movepi8_mask(index);
  const __m512i b = Look(t.blue, index, high);
  const __m512i g = Look(t.green, index, high);
  const __m512i r = Look(t.red, index, high);
  const __m512i zero = _mm512_setzero_si512();
  const __m512i bgLow = _mm512_unpacklo_epi8(b, g);
  const __m512i bgHigh = _mm512_unpackhi_epi8(b, g);
  const __m512i rLow = _mm512_unpacklo_epi8(r, zero);
  const __m512i rHigh = _mm512_unpackhi_epi8(r, zero);
  return {{_mm512_unpacklo_epi16(bgLow, rLow), _mm512_unpackhi_epi16(bgLow, rLow),
           _mm512_unpacklo_epi16(bgHigh, rHigh), _mm512_unpackhi_epi16(bgHigh, rHigh)}};
}

// Sixteen pixels to `to`, the lanes that change them marked in `diff`.
template <bool kCompare>
TD_VBMI void Put(std::uint32_t* to, __m512i v, __m512i& diff) {
  // diff | (old ^ v): 0xF6 is the truth table of a | (b ^ c).
  if constexpr (kCompare) diff = _mm512_ternarylogic_epi32(diff, _mm512_loadu_si512(to), v, 0xF6);
  _mm512_storeu_si512(to, v);
}

// The same where `keep` is set: the end of a span.
template <bool kCompare>
TD_VBMI void PutPart(std::uint32_t* to, __m512i v, __mmask16 keep, __m512i& diff) {
  if constexpr (kCompare) {
    diff = _mm512_mask_ternarylogic_epi32(diff, keep, _mm512_maskz_loadu_epi32(keep, to), v, 0xF6);
  }
  _mm512_mask_storeu_epi32(to, keep, v);
}

// The lanes below `n`.
inline __mmask64 Below(std::uint32_t n) { return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1; }

template <bool kTwin, bool kCompareTwin>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) unsigned Compose(
    const std::uint8_t* indices, const PalettePlanes& planes, std::uint32_t from, std::uint32_t to,
    std::uint32_t count, std::uint32_t* __restrict out, std::uint32_t* __restrict twin) {
  const Tables t{LoadPlane(planes.blue), LoadPlane(planes.green), LoadPlane(planes.red),
                 _mm512_load_si512(kUnpackOrder.data())};
  // Index byte of pixel `at`, which is read only from `from` to `to`: the
  // address is made as an integer, since for the border before `from` it
  // lies outside the indices.
  const auto indexAt = [indices, from](std::uint32_t at) {
    return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(indices) + at - from);
  };
  __m512i first = _mm512_setzero_si512(), second = _mm512_setzero_si512();
  // The first block ends where the first line's stores reach a cache line
  // boundary, so that the others store whole cache lines there, unless
  // that takes one block more than the span needs.
  auto head = static_cast<std::uint32_t>((0 - reinterpret_cast<std::uintptr_t>(out)) % 64) / 4;
  const auto blocks = [](std::uint32_t n) { return (n + 63) / 64; };
  if (head >= count || 1 + blocks(count - head) > blocks(count)) head = 0;
  for (std::uint32_t at = 0, end = head > 0 ? head : 64; at < count; at = end, end += 64) {
    end = end < count ? end : count;
    __m512i raw;
    if (at >= from && at + 64 <= to) {
      raw = _mm512_loadu_si512(indexAt(at));
    } else {
      // Lanes outside the indices stay 0: DAC entry 0, the border.
      const std::uint32_t low = from > at ? from - at : 0;
      const std::uint32_t high = to > at ? to - at : 0;
      raw = _mm512_maskz_loadu_epi8(Below(high) & ~Below(low), indexAt(at));
    }
    const Pixels64 p = Lookup(t, raw);
    for (std::uint32_t j = 0; j < 4; ++j) {
      const std::uint32_t start = at + 16 * j;
      if (start + 16 <= end) {
        Put<true>(out + start, p.v[j], first);
        if constexpr (kTwin) Put<kCompareTwin>(twin + start, p.v[j], second);
      } else if (start < end) {
        const auto lanes = static_cast<__mmask16>(Below(end - start));
        PutPart<true>(out + start, p.v[j], lanes, first);
        if constexpr (kTwin) PutPart<kCompareTwin>(twin + start, p.v[j], lanes, second);
      }
    }
  }
  const bool firstChanged = _mm512_test_epi32_mask(first, first) != 0;
  const bool twinChanged =
      kCompareTwin ? _mm512_test_epi32_mask(second, second) != 0 : kTwin && firstChanged;
  return (firstChanged ? kFirstLineChanged : 0u) | (twinChanged ? kTwinLineChanged : 0u);
}

// Entry `index` of one plane set to `level`.
TD_VBMI void SetLevel(Plane& p, std::uint8_t index, std::uint8_t level) {
  const __mmask64 lane = __mmask64{1} << (index & 63);
  switch (index >> 6) {
    case 0:
      p.t0 = _mm512_mask_set1_epi8(p.t0, lane, static_cast<char>(level));
      break;
    case 1:
      p.t1 = _mm512_mask_set1_epi8(p.t1, lane, static_cast<char>(level));
      break;
    case 2:
      p.t2 = _mm512_mask_set1_epi8(p.t2, lane, static_cast<char>(level));
      break;
    default:
      p.t3 = _mm512_mask_set1_epi8(p.t3, lane, static_cast<char>(level));
  }
}

TD_VBMI void SetEntry(Tables& t, std::uint8_t index, std::uint32_t rgb) {
  SetLevel(t.blue, index, static_cast<std::uint8_t>(rgb));
  SetLevel(t.green, index, static_cast<std::uint8_t>(rgb >> 8));
  SetLevel(t.red, index, static_cast<std::uint8_t>(rgb >> 16));
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) unsigned ComposeChanging(
    const std::uint8_t* indices, const PalettePlanes& planes, std::uint32_t from, std::uint32_t to,
    std::uint32_t count, std::uint32_t* out, const EntryChange* changes, std::uint32_t changeCount) {
  Tables t{LoadPlane(planes.blue), LoadPlane(planes.green), LoadPlane(planes.red),
           _mm512_load_si512(kUnpackOrder.data())};
  // The DAC as it was at the start: the changes undone, the newest first.
  for (std::uint32_t k = changeCount; k-- > 0;) SetEntry(t, changes[k].index, changes[k].before);
  __m512i diff = _mm512_setzero_si512();
  std::uint32_t next = 0;  // the first change not applied yet
  for (std::uint32_t at = 0; at < count; at += 64) {
    const std::uint32_t end = at + 64 < count ? at + 64 : count;
    // Lanes outside the indices stay 0, the border's entry (as in Compose).
    const std::uint32_t low = from > at ? from - at : 0;
    const std::uint32_t high = to > at ? to - at : 0;
    const __m512i raw = _mm512_maskz_loadu_epi8(
        Below(high) & ~Below(low),
        reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(indices) + at - from));
    // The block with the DAC as at its start; then each change in it gives
    // its colour to the pixels from its own on that show its entry (bit i
    // of a byte mask of `raw` is pixel at + i), and to the planes.
    Pixels64 p = Lookup(t, raw);
    for (; next < changeCount && changes[next].at < end; ++next) {
      const EntryChange& c = changes[next];
      const __mmask64 shows =
          _mm512_cmpeq_epi8_mask(raw, _mm512_set1_epi8(static_cast<char>(c.index))) &
          ~Below(c.at - at);
      const __m512i rgb = _mm512_set1_epi32(static_cast<int>(c.rgb));
      for (std::uint32_t j = 0; j < 4; ++j) {
        p.v[j] = _mm512_mask_mov_epi32(p.v[j], static_cast<__mmask16>(shows >> (16 * j)), rgb);
      }
      SetEntry(t, c.index, c.rgb);
    }
    for (std::uint32_t j = 0; j < 4; ++j) {
      const std::uint32_t start = at + 16 * j;
      if (start + 16 <= end) {
        Put<true>(out + start, p.v[j], diff);
      } else if (start < end) {
        PutPart<true>(out + start, p.v[j], static_cast<__mmask16>(Below(end - start)), diff);
      }
    }
  }
  return _mm512_test_epi32_mask(diff, diff) != 0 ? kFirstLineChanged : 0u;
}

}  // namespace

unsigned ComposePixelsVectorChanging(const std::uint8_t* indices, const PalettePlanes& planes,
                                     std::uint32_t from, std::uint32_t to, std::uint32_t count,
                                     std::uint32_t* out, const EntryChange* changes,
                                     std::uint32_t changeCount) {
  assert(VectorComposeSupported());
  assert(from <= to && to <= count);
  return ComposeChanging(indices, planes, from, to, count, out, changes, changeCount);
}

unsigned ComposePixelsVector(const std::uint8_t* indices, const PalettePlanes& planes,
                             std::uint32_t from, std::uint32_t to, std::uint32_t count,
                             std::uint32_t* out, std::uint32_t* twin, bool compareTwin) {
  assert(VectorComposeSupported());
  assert(from <= to && to <= count);
  if (twin == nullptr) return Compose<false, false>(indices, planes, from, to, count, out, nullptr);
  if (compareTwin) return Compose<true, true>(indices, planes, from, to, count, out, twin);
  return Compose<true, false>(indices, planes, from, to, count, out, twin);
}

#else

bool VectorComposeSupported() { return false; }

unsigned ComposePixelsVectorChanging(const std::uint8_t*, const PalettePlanes&, std::uint32_t,
                                     std::uint32_t, std::uint32_t, std::uint32_t*,
                                     const EntryChange*, std::uint32_t) {
  assert(false && "no vector compose on this target");
  return 0;
}

unsigned ComposePixelsVector(const std::uint8_t*, const PalettePlanes&, std::uint32_t,
                             std::uint32_t, std::uint32_t, std::uint32_t*, std::uint32_t*, bool) {
  assert(false && "no vector compose on this target");
  return 0;
}

#endif

}  // namespace td
