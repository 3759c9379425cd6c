// The palette lookup alone, in the ways tried for composing a frame: 200
// pixel rows of 320 distinct indices, each written to both scan lines of
// its row as the card writes a line pair, against a memcpy of the whole
// frame's bytes (328 x 414 pixels). `current` is ComposePixels as the card
// uses it where the CPU lacks AVX-512 (four lookups gathered into a 16-byte
// store, the first line compared with what it overwrites), `vbmi_planes`
// ComposePixelsVector as it uses it where the CPU has it; the others are the
// alternatives, kept here so that the choice can be measured again on
// another CPU. `BM_Spans` composes the same lines cut into spans of a given
// length, as the card cuts a line where the DAC changes, for the shortest
// span that the vector lookup is worth its setup on.
#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "vga/compose.h"
#include "vga/compose_vector.h"
#include "vga/frame.h"

namespace {

constexpr std::uint32_t kLine = 320;

// The palette both ways: 0x00RRGGBB entries and the same as byte planes.
struct Palette {
  Palette() {
    for (std::uint32_t i = 0; i < 256; ++i) set(i, (i * 0x010203u) & 0xFFFFFFu);
  }
  void set(std::uint32_t i, std::uint32_t rgb) {
    rgb_[i] = rgb;
    planes.set(static_cast<std::uint8_t>(i), rgb);
  }
  const std::uint32_t* data() const { return rgb_.data(); }
  std::uint32_t operator[](std::uint32_t i) const { return rgb_[i]; }
  std::array<std::uint32_t, 256> rgb_{};
  td::PalettePlanes planes;
};

// The same without the comparison: what knowing the changed rows costs.
unsigned WithoutCompare(const std::uint8_t* indices, const Palette& palette,
                        std::uint32_t* out, std::uint32_t* twin) {
  for (std::uint32_t i = 0; i < kLine; i += 8) {
    const __m128i a = _mm_set_epi32(
        static_cast<int>(palette[indices[i + 3]]), static_cast<int>(palette[indices[i + 2]]),
        static_cast<int>(palette[indices[i + 1]]), static_cast<int>(palette[indices[i]]));
    const __m128i b = _mm_set_epi32(
        static_cast<int>(palette[indices[i + 7]]), static_cast<int>(palette[indices[i + 6]]),
        static_cast<int>(palette[indices[i + 5]]), static_cast<int>(palette[indices[i + 4]]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(twin + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(twin + i + 4), b);
  }
  return 1;
}

// The first line composed, then copied into the second.
unsigned ComposeThenCopy(const std::uint8_t* indices, const Palette& palette,
                         std::uint32_t* out, std::uint32_t* twin) {
  const unsigned changed = td::ComposePixels<false>(indices, palette.data(), kLine, out, nullptr);
  std::memcpy(twin, out, kLine * sizeof *out);
  return changed;
}

// Eight lookups in one AVX2 gather.
__attribute__((target("avx2"))) unsigned Avx2Gather(const std::uint8_t* indices,
                                                    const Palette& palette,
                                                    std::uint32_t* out, std::uint32_t* twin) {
  __m256i diff = _mm256_setzero_si256();
  for (std::uint32_t i = 0; i < kLine; i += 8) {
    const __m256i at =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices + i)));
    const __m256i v = _mm256_i32gather_epi32(reinterpret_cast<const int*>(palette.data()), at, 4);
    auto* o = reinterpret_cast<__m256i*>(out + i);
    diff = _mm256_or_si256(diff, _mm256_xor_si256(_mm256_loadu_si256(o), v));
    _mm256_storeu_si256(o, v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(twin + i), v);
  }
  return _mm256_testz_si256(diff, diff) ? 0 : 1;
}

// Sixteen lookups in one AVX-512 gather. GCC 12's own intrinsics header
// reads a deliberately undefined vector in _mm512_cvtepu8_epi32, which its
// -Wuninitialized then reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
__attribute__((target("avx512f"))) unsigned Avx512Gather(const std::uint8_t* indices,
                                                         const Palette& palette,
                                                         std::uint32_t* out, std::uint32_t* twin) {
  __m512i diff = _mm512_setzero_si512();
  for (std::uint32_t i = 0; i < kLine; i += 16) {
    const __m512i at =
        _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i)));
    const __m512i v = _mm512_i32gather_epi32(at, palette.data(), 4);
    diff = _mm512_or_si512(diff, _mm512_xor_si512(_mm512_loadu_si512(out + i), v));
    _mm512_storeu_si512(out + i, v);
    _mm512_storeu_si512(twin + i, v);
  }
  return _mm512_test_epi32_mask(diff, diff) != 0 ? 1 : 0;
}

unsigned Current(const std::uint8_t* indices, const Palette& palette, std::uint32_t* out,
                 std::uint32_t* twin) {
  return td::ComposePixels<true, false>(indices, palette.data(), kLine, out, twin);
}

// The palette in sixteen registers, 32 entries a `vpermt2d` by the low 5
// bits of 16 indices, bits 5-7 choosing among the eight results by a tree
// of blends.
__attribute__((target("avx512f"))) unsigned Avx512Permute(const std::uint8_t* indices,
                                                          const Palette& palette,
                                                          std::uint32_t* out, std::uint32_t* twin) {
  __m512i p[16];
  for (int k = 0; k < 16; ++k) p[k] = _mm512_loadu_si512(palette.data() + 16 * k);
  const __m512i bit5 = _mm512_set1_epi32(32), bit6 = _mm512_set1_epi32(64),
                bit7 = _mm512_set1_epi32(128);
  __mmask16 diff = 0;
  for (std::uint32_t i = 0; i < kLine; i += 16) {
    const __m512i at =
        _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i)));
    __m512i r[8];
    for (int k = 0; k < 8; ++k) r[k] = _mm512_permutex2var_epi32(p[2 * k], at, p[2 * k + 1]);
    const __mmask16 m5 = _mm512_test_epi32_mask(at, bit5), m6 = _mm512_test_epi32_mask(at, bit6),
                    m7 = _mm512_test_epi32_mask(at, bit7);
    const __m512i a0 = _mm512_mask_blend_epi32(m5, r[0], r[1]);
    const __m512i a1 = _mm512_mask_blend_epi32(m5, r[2], r[3]);
    const __m512i a2 = _mm512_mask_blend_epi32(m5, r[4], r[5]);
    const __m512i a3 = _mm512_mask_blend_epi32(m5, r[6], r[7]);
    const __m512i v = _mm512_mask_blend_epi32(m7, _mm512_mask_blend_epi32(m6, a0, a1),
                                              _mm512_mask_blend_epi32(m6, a2, a3));
    diff |= _mm512_cmpneq_epi32_mask(_mm512_loadu_si512(out + i), v);
    _mm512_storeu_si512(out + i, v);
    _mm512_storeu_si512(twin + i, v);
  }
  return diff != 0 ? 1 : 0;
}
#pragma GCC diagnostic pop

unsigned VbmiPlanes(const std::uint8_t* indices, const Palette& palette, std::uint32_t* out,
                    std::uint32_t* twin) {
  return td::ComposePixelsVector(indices, palette.planes, 0, kLine, kLine, out, twin, false);
}

using Variant = unsigned (*)(const std::uint8_t*, const Palette&, std::uint32_t*,
                             std::uint32_t*);

enum class Needs { kNothing, kAvx2, kAvx512, kVbmi };

bool Supported(Needs needs) {
  switch (needs) {
    case Needs::kAvx2:
      return __builtin_cpu_supports("avx2");
    case Needs::kAvx512:
      return __builtin_cpu_supports("avx512f");
    case Needs::kVbmi:
      return td::VectorComposeSupported();
    default:
      return true;
  }
}

void Run(benchmark::State& state, Variant variant, Needs needs) {
  if (!Supported(needs)) {
    state.SkipWithError("not supported by this CPU");
    return;
  }
  constexpr int kWidth = td::Frame::kWidth;
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(kWidth) * td::Frame::kHeight);
  std::vector<std::uint8_t> memory(65536 + kLine);
  std::mt19937 gen(1);
  for (auto& m : memory) m = static_cast<std::uint8_t>(gen());
  Palette palette;
  std::uint32_t shift = 0;
  for (auto _ : state) {
    unsigned changed = 0;
    for (int row = td::Frame::kBorderTop; row < td::Frame::kBorderTop + 400; row += 2) {
      std::uint32_t* out = &frame[static_cast<std::size_t>(row * kWidth + td::Frame::kBorderLeft)];
      changed |= variant(&memory[(static_cast<std::uint32_t>(row) * 160 + shift) % 65536],
                         palette, out, out + kWidth);
    }
    benchmark::DoNotOptimize(changed);
    const std::uint32_t entry = shift++ & 255;  // every frame differs from the one before
    palette.set(entry, (palette[entry] + 1) & 0xFFFFFFu);
  }
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<std::uint32_t> from(td::Frame::kWidth * td::Frame::kHeight, 1);
  std::vector<std::uint32_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
    benchmark::ClobberMemory();
    ++from[0];
  }
}

BENCHMARK_CAPTURE(Run, current, Current, Needs::kNothing)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Run, without_compare, WithoutCompare, Needs::kNothing)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Run, compose_then_copy, ComposeThenCopy, Needs::kNothing)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Run, avx2_gather, Avx2Gather, Needs::kAvx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Run, avx512_gather, Avx512Gather, Needs::kAvx512)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Run, avx512_permute, Avx512Permute, Needs::kAvx512)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Run, vbmi_planes, VbmiPlanes, Needs::kVbmi)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

// One line pair of distinct indices cut into spans of state.range(1)
// pixels, each composed on its own with the palette taken anew, by the
// plain loop (range(0) 0) or the vector lookup (1).
void BM_Spans(benchmark::State& state) {
  const bool vector = state.range(0) != 0;
  if (vector && !td::VectorComposeSupported()) {
    state.SkipWithError("not supported by this CPU");
    return;
  }
  const auto span = static_cast<std::uint32_t>(state.range(1));
  std::vector<std::uint8_t> indices(kLine);
  std::mt19937 gen(2);
  for (auto& i : indices) i = static_cast<std::uint8_t>(gen());
  std::vector<std::uint32_t> lines(2 * kLine);
  Palette palette;
  for (auto _ : state) {
    unsigned changed = 0;
    for (std::uint32_t at = 0; at < kLine; at += span) {
      const std::uint32_t n = std::min(span, kLine - at);
      if (vector) {
        changed |= td::ComposePixelsVector(&indices[at], palette.planes, 0, n, n, &lines[at],
                                           &lines[kLine + at], false);
      } else {
        changed |= td::ComposePixels<true, false>(&indices[at], palette.data(), n, &lines[at],
                                                  &lines[kLine + at]);
      }
      benchmark::ClobberMemory();  // the card's DAC may change between spans
    }
    benchmark::DoNotOptimize(changed);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kLine);
}
BENCHMARK(BM_Spans)->ArgNames({"vector", "span"})->ArgsProduct({{0, 1}, {4, 8, 12, 16, 20, 24, 28, 32, 40, 64, 320}});

}  // namespace

BENCHMARK_MAIN();
