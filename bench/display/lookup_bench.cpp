// The palette lookup alone, in the ways tried for composing a frame: 200
// pixel rows of 320 distinct indices, each written to both scan lines of
// its row as the card writes a line pair, against a memcpy of the whole
// frame's bytes (328 x 414 pixels). `current` is ComposePixels as the card
// uses it (four lookups gathered into a 16-byte store, the first line
// compared with what it overwrites); the others are the alternatives, kept
// here so that the choice can be measured again on another CPU.
#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "vga/compose.h"
#include "vga/frame.h"

namespace {

constexpr std::uint32_t kLine = 320;

// The same without the comparison: what knowing the changed rows costs.
unsigned WithoutCompare(const std::uint8_t* indices, const std::uint32_t* palette,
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
unsigned ComposeThenCopy(const std::uint8_t* indices, const std::uint32_t* palette,
                         std::uint32_t* out, std::uint32_t* twin) {
  const unsigned changed = td::ComposePixels<false>(indices, palette, kLine, out, nullptr);
  std::memcpy(twin, out, kLine * sizeof *out);
  return changed;
}

// Eight lookups in one AVX2 gather.
__attribute__((target("avx2"))) unsigned Avx2Gather(const std::uint8_t* indices,
                                                    const std::uint32_t* palette,
                                                    std::uint32_t* out, std::uint32_t* twin) {
  __m256i diff = _mm256_setzero_si256();
  for (std::uint32_t i = 0; i < kLine; i += 8) {
    const __m256i at =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices + i)));
    const __m256i v = _mm256_i32gather_epi32(reinterpret_cast<const int*>(palette), at, 4);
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
                                                         const std::uint32_t* palette,
                                                         std::uint32_t* out, std::uint32_t* twin) {
  __m512i diff = _mm512_setzero_si512();
  for (std::uint32_t i = 0; i < kLine; i += 16) {
    const __m512i at =
        _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i)));
    const __m512i v = _mm512_i32gather_epi32(at, palette, 4);
    diff = _mm512_or_si512(diff, _mm512_xor_si512(_mm512_loadu_si512(out + i), v));
    _mm512_storeu_si512(out + i, v);
    _mm512_storeu_si512(twin + i, v);
  }
  return _mm512_test_epi32_mask(diff, diff) != 0 ? 1 : 0;
}
#pragma GCC diagnostic pop

unsigned Current(const std::uint8_t* indices, const std::uint32_t* palette, std::uint32_t* out,
                 std::uint32_t* twin) {
  return td::ComposePixels<true, false>(indices, palette, kLine, out, twin);
}

using Variant = unsigned (*)(const std::uint8_t*, const std::uint32_t*, std::uint32_t*,
                             std::uint32_t*);

enum class Needs { kNothing, kAvx2, kAvx512 };

bool Supported(Needs needs) {
  switch (needs) {
    case Needs::kAvx2:
      return __builtin_cpu_supports("avx2");
    case Needs::kAvx512:
      return __builtin_cpu_supports("avx512f");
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
  std::vector<std::uint32_t> palette(256);
  for (std::uint32_t i = 0; i < 256; ++i) palette[i] = i * 0x010203u;
  std::uint32_t shift = 0;
  for (auto _ : state) {
    unsigned changed = 0;
    for (int row = td::Frame::kBorderTop; row < td::Frame::kBorderTop + 400; row += 2) {
      std::uint32_t* out = &frame[static_cast<std::size_t>(row * kWidth + td::Frame::kBorderLeft)];
      changed |= variant(&memory[(static_cast<std::uint32_t>(row) * 160 + shift) % 65536],
                         palette.data(), out, out + kWidth);
    }
    benchmark::DoNotOptimize(changed);
    ++palette[shift++ & 255];  // every frame differs from the one before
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
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
