/*
 * Turns source rows of 0x00RRGGBB pixels into scaled output rows with AVX2 or AVX-512, from tables
 * that SharpScaler::planValues builds. Data goes from a source row to its distinct values, and
 * from there to pixels by way of the slot table. Rows to be copied are spread into a cached row
 * and streamed from it; rows to be blended down are mixed as spread pixels at width eight, as
 * values before the spread at width sixteen. No state is kept here, and streamed stores stay
 * unordered until the caller fences. Other builds get probes that answer false and stubs that
 * assert.
 */
#include "host/scale/row_values.h"

#include <cassert>
#include <cstring>

#include "host/scale/blend_pixel.h"

#if defined(__x86_64__) && defined(__GNUC__)
#if !defined(__clang__)
// GCC 12 takes the AVX-512 headers' own "undefined" vectors for
// uninitialised ones when they are inlined (GCC bug 105593, fixed in 13).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
// The bodies below need the target attribute, __builtin_cpu_supports and x86-64 intrinsics, so
// both the architecture and a GNU-style compiler are tested.
#define TD_ROW_VALUES_AVX2 1
#endif

namespace td::scale {

#if defined(TD_ROW_VALUES_AVX2)

// The functions are built for AVX2 or AVX-512 on their own (the target
// attribute), so that nothing else in the program needs more than the
// baseline; they run only after HaveAvx2() or HaveAvx512().
#define TD_AVX2 __attribute__((target("avx2")))
// The BW part is needed for the byte unpacks, the 16-bit arithmetic and the pack; F alone has no
// 512-bit forms of them.
#define TD_AVX512 __attribute__((target("avx512f,avx512bw")))

bool HaveAvx2() { return __builtin_cpu_supports("avx2") != 0; }
bool HaveAvx512() {
  return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
}

namespace {

// Per 16-bit channel (a * (256 - w) + b * w + 128) >> 8, for channels
// 0..255 and w 0..255, as a + ((b - a) * w + 128) >> 8 (a * 256 leaves the
// rounding alone). The multiply-high with rounding gives that last term
// in one instruction: (x * w + 2^14) >> 15 with x = (b - a) * 128, which
// fits 16 bits signed (at most 255 * 128 either way); w 0 gives a.
TD_AVX2 inline __m256i Blend16(__m256i a, __m256i b, __m256i w) {
  // The difference is signed, so darkening works too: a 200, b 100, w 64 gives x = -12800, the
  // multiply gives -25 and the result is 175, the same as (200 * 192 + 100 * 64 + 128) >> 8.
  const __m256i x = _mm256_slli_epi16(_mm256_sub_epi16(b, a), 7);
  return _mm256_add_epi16(a, _mm256_mulhrs_epi16(x, w));
}

// The same, 32 channels at a time.
TD_AVX512 inline __m512i Blend16(__m512i a, __m512i b, __m512i w) {
  const __m512i x = _mm512_slli_epi16(_mm512_sub_epi16(b, a), 7);
  return _mm512_add_epi16(a, _mm512_mulhrs_epi16(x, w));
}

}  // namespace

// Loads two windows of eight source pixels, one pixel apart, and permutes both with the same
// picks, so that each lane holds a pixel and its right-hand neighbour. Source pixels 10, 10, 11,
// 13 are stored as first 10 and picks 0, 0, 1, 3.
TD_AVX2 void RowValues8(const std::uint32_t* row, const std::int32_t* first, const std::int32_t* at,
                        const std::int32_t* weight, int n, std::uint32_t* values) {
  const __m256i zero = _mm256_setzero_si256();
  // Whole vectors only: n 13 makes two rounds and writes 16 values, which is why the tables and
  // the output are padded.
  for (int k = 0; k < n; k += 8) {
    const std::uint32_t* from = row + first[k / 8];
    const __m256i picks = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + k));
    const __m256i pa = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)), picks);
    // Where the weight is 0 the neighbour has no effect, so the last source pixel may be paired
    // with whatever lies after it, provided that memory is readable.
    const __m256i pb =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 1)), picks);
    const __m256i w32 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + k));
    // Each pixel's weight in the four 16-bit channels its bytes widen to.
    const __m256i w16 = _mm256_or_si256(w32, _mm256_slli_epi32(w32, 16));
    // Within each 128-bit half, this takes the two lower pixels. Unpacking w16 with itself repeats
    // each weight over 64 bits, the four channels of one pixel.
    const __m256i lo = Blend16(_mm256_unpacklo_epi8(pa, zero), _mm256_unpacklo_epi8(pb, zero),
                               _mm256_unpacklo_epi32(w16, w16));
    const __m256i hi = Blend16(_mm256_unpackhi_epi8(pa, zero), _mm256_unpackhi_epi8(pb, zero),
                               _mm256_unpackhi_epi32(w16, w16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + k), _mm256_packus_epi16(lo, hi));
  }
}

// Rebases eight slots on the first of them and uses the differences as permute indices: slots 5,
// 5, 5, 6, 7, 7, 8, 8 become 0, 0, 0, 1, 2, 2, 3, 3. The permute looks at the low three bits only,
// so a difference of 8 or more would silently pick a wrong value.
TD_AVX2 void SpreadValuesCached8(const std::uint32_t* values, const std::int32_t* slot, int n, std::uint32_t* out) {
  for (int x = 0; x < n; x += 8) {
    const int first = slot[x];
    const __m256i at = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(slot + x)),
                                        _mm256_set1_epi32(first));
    const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + first));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permutevar8x32_epi32(eight, at));
  }
}

TD_AVX2 void CopyRow8(const std::uint32_t* from, int n, std::uint32_t* out) {
  // For example, with out 8 bytes into a cache line and n 100, the head is 14 pixels, the body 80
  // and the tail 6.
  const LineSplit split = SplitIntoLines(out, n);
  for (int x = 0; x < split.head; ++x) out[x] = from[x];
  const int end = split.head + split.body;
  for (int x = split.head; x < end; x += 8) {
    // The streaming store faults unless its address is 32-byte aligned; starting after the head
    // ensures that. The source has no such need, as its load is unaligned.
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + x)));
  }
  for (int x = end; x < n; ++x) out[x] = from[x];
}

TD_AVX2 void BlendRowsStreamed8(const std::uint32_t* a, const std::uint32_t* b, int weight, int n,
                                std::uint32_t* out) {
  const LineSplit split = SplitIntoLines(out, n);
  const auto w32 = static_cast<std::uint32_t>(weight);
  // BlendPixel rounds exactly as Blend16 does, so no seam shows where the scalar ends meet the
  // vector body.
  for (int x = 0; x < split.head; ++x) out[x] = BlendPixel(a[x], b[x], w32);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i w = _mm256_set1_epi16(static_cast<short>(weight));
  const int end = split.head + split.body;
  for (int x = split.head; x < end; x += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
    const __m256i lo = Blend16(_mm256_unpacklo_epi8(p, zero), _mm256_unpacklo_epi8(q, zero), w);
    const __m256i hi = Blend16(_mm256_unpackhi_epi8(p, zero), _mm256_unpackhi_epi8(q, zero), w);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(lo, hi));
  }
  for (int x = end; x < n; ++x) out[x] = BlendPixel(a[x], b[x], w32);
}

// The AVX2 forms above, sixteen lanes wide: the same steps lane by lane
// (the unpacks and the pack work within each 128-bit part, so the order of
// the pixels comes out the same).
TD_AVX512 void RowValues16(const std::uint32_t* row, const std::int32_t* first, const std::int32_t* at,
                           const std::int32_t* weight, int n, std::uint32_t* values) {
  const __m512i zero = _mm512_setzero_si512();
  for (int k = 0; k < n; k += 16) {
    // One entry of first serves sixteen values, so the tables must have been planned for a group
    // of 16; those for 8 do not fit.
    const std::uint32_t* from = row + first[k / 16];
    const __m512i picks = _mm512_loadu_si512(at + k);
    // This intrinsic takes the indices first and the data second, the reverse of the AVX2 permute
    // above.
    const __m512i pa = _mm512_permutexvar_epi32(picks, _mm512_loadu_si512(from));
    const __m512i pb = _mm512_permutexvar_epi32(picks, _mm512_loadu_si512(from + 1));
    const __m512i w32 = _mm512_loadu_si512(weight + k);
    const __m512i w16 = _mm512_or_si512(w32, _mm512_slli_epi32(w32, 16));
    const __m512i lo = Blend16(_mm512_unpacklo_epi8(pa, zero), _mm512_unpacklo_epi8(pb, zero),
                               _mm512_unpacklo_epi32(w16, w16));
    const __m512i hi = Blend16(_mm512_unpackhi_epi8(pa, zero), _mm512_unpackhi_epi8(pb, zero),
                               _mm512_unpackhi_epi32(w16, w16));
    _mm512_storeu_si512(values + k, _mm512_packus_epi16(lo, hi));
  }
}

// Blending before the spread gives the same pixels as blending after it, because a spread only
// repeats values. The output is a buffer that SpreadValues16 reads next, hence the ordinary
// stores.
TD_AVX512 void BlendValues16(const std::uint32_t* a, const std::uint32_t* b, int weight, int n, std::uint32_t* out) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i w = _mm512_set1_epi16(static_cast<short>(weight));
  for (int k = 0; k < n; k += 16) {
    const __m512i x = _mm512_loadu_si512(a + k);
    const __m512i y = _mm512_loadu_si512(b + k);
    const __m512i lo = Blend16(_mm512_unpacklo_epi8(x, zero), _mm512_unpacklo_epi8(y, zero), w);
    const __m512i hi = Blend16(_mm512_unpackhi_epi8(x, zero), _mm512_unpackhi_epi8(y, zero), w);
    _mm512_storeu_si512(out + k, _mm512_packus_epi16(lo, hi));
  }
}

TD_AVX512 void SpreadValues16(const std::uint32_t* values, const std::int32_t* slot, int n, std::uint32_t* out) {
  const LineSplit split = SplitIntoLines(out, n);
  for (int x = 0; x < split.head; ++x) out[x] = values[slot[x]];
  const int end = split.head + split.body;
  for (int x = split.head; x < end; x += 16) {
    // A whole line from the sixteen values at its first pixel's slot.
    const int first = slot[x];
    const __m512i at = _mm512_sub_epi32(_mm512_loadu_si512(slot + x), _mm512_set1_epi32(first));
    const __m512i sixteen = _mm512_loadu_si512(values + first);
    // One store fills a whole cache line, and needs the 64-byte alignment that the split provides.
    _mm512_stream_si512(reinterpret_cast<__m512i*>(out + x), _mm512_permutexvar_epi32(at, sixteen));
  }
  for (int x = end; x < n; ++x) out[x] = values[slot[x]];
}

TD_AVX512 void SpreadValuesCached16(const std::uint32_t* values, const std::int32_t* slot, int n,
                                    std::uint32_t* out) {
  // The last round may write up to 15 pixels past n, into the padding of the row.
  for (int x = 0; x < n; x += 16) {
    const int first = slot[x];
    const __m512i at = _mm512_sub_epi32(_mm512_loadu_si512(slot + x), _mm512_set1_epi32(first));
    _mm512_storeu_si512(out + x, _mm512_permutexvar_epi32(at, _mm512_loadu_si512(values + first)));
  }
}

TD_AVX512 void CopyRow16(const std::uint32_t* from, int n, std::uint32_t* out) {
  const LineSplit split = SplitIntoLines(out, n);
  for (int x = 0; x < split.head; ++x) out[x] = from[x];
  const int end = split.head + split.body;
  // The body is a multiple of 16 pixels, so the loop ends exactly at the tail.
  for (int x = split.head; x < end; x += 16) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(out + x), _mm512_loadu_si512(from + x));
  }
  for (int x = end; x < n; ++x) out[x] = from[x];
}

#else

// With both probes false, SharpScaler's widest group is 0 and it never plans values, so it does
// not reach the stubs below. They exist because it names these functions without any conditional
// compilation.
bool HaveAvx2() { return false; }
bool HaveAvx512() { return false; }

void RowValues8(const std::uint32_t*, const std::int32_t*, const std::int32_t*, const std::int32_t*, int,
                std::uint32_t*) {
  assert(false && "RowValues8 without AVX2");
}
void RowValues16(const std::uint32_t*, const std::int32_t*, const std::int32_t*, const std::int32_t*, int,
                 std::uint32_t*) {
  assert(false && "RowValues16 without AVX-512");
}

void BlendValues16(const std::uint32_t*, const std::uint32_t*, int, int, std::uint32_t*) {
  assert(false && "BlendValues16 without AVX-512");
}

void SpreadValues16(const std::uint32_t*, const std::int32_t*, int, std::uint32_t*) {
  assert(false && "SpreadValues16 without AVX-512");
}

void SpreadValuesCached8(const std::uint32_t*, const std::int32_t*, int, std::uint32_t*) {
  assert(false && "SpreadValuesCached8 without AVX2");
}
void SpreadValuesCached16(const std::uint32_t*, const std::int32_t*, int, std::uint32_t*) {
  assert(false && "SpreadValuesCached16 without AVX-512");
}

void CopyRow8(const std::uint32_t*, int, std::uint32_t*) { assert(false && "CopyRow8 without AVX2"); }
void BlendRowsStreamed8(const std::uint32_t*, const std::uint32_t*, int, int, std::uint32_t*) {
  assert(false && "BlendRowsStreamed8 without AVX2");
}
void CopyRow16(const std::uint32_t*, int, std::uint32_t*) { assert(false && "CopyRow16 without AVX-512"); }

#endif

}  // namespace td::scale
