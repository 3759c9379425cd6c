// The CPU scaler: the taps of one axis worked out by hand, a small picture
// checked pixel by pixel, and every size against the two steps done
// literally (a nearest-neighbour stage, then the linear filter).
#include "host/scale/sharp_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace td::scale {
namespace {

struct AxisCase {
  int source, target;
  std::vector<SharpTap> taps;
};

TEST(SharpAxisTaps, MatchTheHandWorkedCases) {
  const AxisCase cases[] = {
      // Whole multiples: nearest neighbour only.
      {2, 6, {{0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 0}}},
      {1, 3, {{0, 0}, {0, 0}, {0, 0}}},
      // Stage 2 x 2 = 4 into 5: one edge pixel, half way.
      {2, 5, {{0, 0}, {0, 0}, {0, 128}, {1, 0}, {1, 0}}},
      // Stage 3 x 2 = 6 into 7.
      {2, 7, {{0, 0}, {0, 0}, {0, 0}, {0, 128}, {1, 0}, {1, 0}, {1, 0}}},
      // Stage 2 x 3 = 6 into 8: the two edges at 96 / 256 and 160 / 256.
      {3, 8, {{0, 0}, {0, 0}, {0, 96}, {1, 0}, {1, 0}, {1, 160}, {2, 0}, {2, 0}}},
      // Less than a whole factor: the stage is the source, filtered.
      {2, 3, {{0, 0}, {0, 128}, {1, 0}}},
      {4, 2, {{0, 128}, {2, 128}}},
  };
  for (const AxisCase& c : cases) {
    EXPECT_EQ(SharpAxisTaps(c.source, c.target), c.taps) << c.source << " -> " << c.target;
  }
}

TEST(SharpScale, SmallPictureExactPixels) {
  // 2 x 2 into 5 x 3: across as 2 -> 5 above, down as 2 -> 3.
  const std::uint32_t src[] = {0x000000, 0xFFFFFF,  //
                               0x804020, 0x000000};
  std::vector<std::uint32_t> dst(5 * 3, 0xDEADBEEF);
  SharpScaler().scale({src, 2, 2, 2}, {dst.data(), 5, 3, 5});
  const std::vector<std::uint32_t> expected = {
      0x000000, 0x000000, 0x808080, 0xFFFFFF, 0xFFFFFF,  //
      0x402010, 0x402010, 0x605048, 0x808080, 0x808080,  //
      0x804020, 0x804020, 0x402010, 0x000000, 0x000000,
  };
  EXPECT_EQ(dst, expected);
}

// The definition, step by step: stage pixels by nearest neighbour, then
// each output pixel the linear blend of the two stage pixels around its
// centre, across first and then down, rounded as the scaler rounds.
std::vector<std::uint32_t> TwoStepReference(const std::vector<std::uint32_t>& src, int sw, int sh,
                                            int dw, int dh) {
  const int kx = std::max(1, dw / sw), ky = std::max(1, dh / sh);
  const int stageW = kx * sw, stageH = ky * sh;
  auto stage = [&](int x, int y) { return src[static_cast<std::size_t>(y / ky * sw + x / kx)]; };
  struct Sample {
    int at, weight;
  };
  auto sample = [](int i, int stageSize, int target) {
    const std::int64_t at = (2 * std::int64_t{i} + 1) * stageSize - target;
    if (at <= 0) return Sample{0, 0};
    int j = static_cast<int>(at / (2 * target));
    int w = static_cast<int>(((at % (2 * target)) * 256 + target) / (2 * target));
    if (w == 256) ++j, w = 0;
    if (j >= stageSize - 1) return Sample{stageSize - 1, 0};
    return Sample{j, w};
  };
  auto blend = [](std::uint32_t a, std::uint32_t b, int w) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
      out |= static_cast<std::uint32_t>((ca * (256 - w) + cb * w + 128) >> 8) << shift;
    }
    return out;
  };
  std::vector<std::uint32_t> across(static_cast<std::size_t>(dw) * stageH);
  for (int y = 0; y < stageH; ++y) {
    for (int x = 0; x < dw; ++x) {
      const Sample s = sample(x, stageW, dw);
      const int next = std::min(s.at + 1, stageW - 1);
      across[static_cast<std::size_t>(y * dw + x)] = blend(stage(s.at, y), stage(next, y), s.weight);
    }
  }
  std::vector<std::uint32_t> out(static_cast<std::size_t>(dw) * dh);
  for (int y = 0; y < dh; ++y) {
    const Sample s = sample(y, stageH, dh);
    const int next = std::min(s.at + 1, stageH - 1);
    for (int x = 0; x < dw; ++x) {
      out[static_cast<std::size_t>(y * dw + x)] =
          blend(across[static_cast<std::size_t>(s.at * dw + x)],
                across[static_cast<std::size_t>(next * dw + x)], s.weight);
    }
  }
  return out;
}

TEST(SharpScale, EverySizeMatchesTheTwoSteps) {
  struct Sizes {
    int sw, sh, dw, dh;
  };
  // The window's frame into its default 4x window (whole across, edge steps
  // down) and into sizes of every kind: whole multiples 1..9 across (the
  // fast paths), fractions, smaller than the source, one pixel.
  const Sizes sizes[] = {{328, 414, 1312, 994}, {41, 23, 41, 23},  {41, 23, 82, 46},
                         {41, 23, 123, 50},     {41, 23, 164, 77}, {41, 23, 205, 61},
                         {41, 23, 246, 24},     {41, 23, 287, 99}, {41, 23, 328, 23},
                         {41, 23, 369, 30},     {41, 23, 100, 71}, {41, 23, 17, 9},
                         {41, 23, 1, 1},        {1, 1, 7, 5},      {5, 3, 6, 4}};
  std::mt19937 random(12);
  for (const Sizes& s : sizes) {
    std::vector<std::uint32_t> src(static_cast<std::size_t>(s.sw) * s.sh);
    for (std::uint32_t& p : src) p = random() & 0xFFFFFF;
    const std::vector<std::uint32_t> expected = TwoStepReference(src, s.sw, s.sh, s.dw, s.dh);
    // Written into a larger buffer with a pitch of its own: nothing
    // outside the picture may change. By a new scaler, and by one
    // scaler twice (the second time with the plan and the row buffers of
    // the first).
    for (int way = 0; way < 2; ++way) {
      const int pitch = s.dw + 3;
      std::vector<std::uint32_t> buffer(static_cast<std::size_t>(pitch) * s.dh, 0xAB000000);
      const Image to{buffer.data(), s.dw, s.dh, pitch};
      const ConstImage from{src.data(), s.sw, s.sh, s.sw};
      if (way == 0) {
        SharpScaler().scale(from, to);
      } else {
        SharpScaler scaler;
        scaler.scale(from, to);
        scaler.scale(from, to);
      }
      int wrong = 0, outside = 0;
      for (int y = 0; y < s.dh; ++y) {
        for (int x = 0; x < pitch; ++x) {
          const std::uint32_t got = buffer[static_cast<std::size_t>(y * pitch + x)];
          if (x >= s.dw) {
            outside += got != 0xAB000000;
          } else {
            wrong += got != expected[static_cast<std::size_t>(y * s.dw + x)];
          }
        }
      }
      EXPECT_EQ(wrong, 0) << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh << " way " << way;
      EXPECT_EQ(outside, 0) << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh << " way " << way;
    }
  }
}

TEST(SharpScale, OnlyTheRowsOfChangedSourceRowsAreWritten) {
  // Across by a whole multiple and not; down with edge steps in both.
  // Cached, and streamed as the window does it with each set of vectors.
  struct Way {
    TargetWrites writes;
    Vectors vectors;
  };
  const Way ways[] = {{TargetWrites::Cached, Vectors::Best}, {TargetWrites::Streaming, Vectors::Best},
                      {TargetWrites::Streaming, Vectors::Avx2}, {TargetWrites::Streaming, Vectors::Baseline}};
  for (const Way& way : ways) {
    for (const int dw : {123, 100}) {
      const int sw = 41, sh = 23, dh = 61;
      std::mt19937 random(5);
      std::vector<std::uint32_t> before(static_cast<std::size_t>(sw) * sh), after;
      for (std::uint32_t& p : before) p = random() & 0xFFFFFF;
      after = before;
      std::vector<std::uint8_t> changed(sh, 0);
      for (const int row : {0, 7, 8, 15}) {
        changed[static_cast<std::size_t>(row)] = 1;
        for (int x = 0; x < sw; ++x) after[static_cast<std::size_t>(row * sw + x)] ^= 0x808080;
      }
      changed[20] = 1;  // marked, though the same: written all the same

      std::vector<std::uint32_t> window(static_cast<std::size_t>(dw) * dh), whole(window.size());
      SharpScaler scaler(way.writes, way.vectors);
      scaler.scale({before.data(), sw, sh, sw}, {window.data(), dw, dh, dw});
      std::vector<SharpScaler::RowRun> written;
      scaler.scaleChanged({after.data(), sw, sh, sw}, {window.data(), dw, dh, dw}, changed, written);
      SharpScaler().scale({after.data(), sw, sh, sw}, {whole.data(), dw, dh, dw});
      EXPECT_EQ(window, whole) << dw << " way " << &way - ways;

      // Exactly the output rows whose taps reach a marked row, as runs.
      const std::vector<SharpTap> down = SharpAxisTaps(sh, dh);
      std::vector<SharpScaler::RowRun> expected;
      for (int y = 0; y < dh; ++y) {
        const SharpTap t = down[static_cast<std::size_t>(y)];
        const bool reached = changed[static_cast<std::size_t>(t.index)] != 0 ||
                             (t.weight != 0 && changed[static_cast<std::size_t>(t.index + 1)] != 0);
        if (!reached) continue;
        if (expected.empty() || expected.back().end != y) expected.push_back({y, y});
        expected.back().end = y + 1;
      }
      ASSERT_EQ(written.size(), expected.size()) << dw << " way " << &way - ways;
      for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].first, expected[i].first) << dw << " way " << &way - ways << " run " << i;
        EXPECT_EQ(written[i].end, expected[i].end) << dw << " way " << &way - ways << " run " << i;
      }
    }
  }
}

TEST(SharpScale, StreamingWritesTheSamePixels) {
  // Whole multiples 1..9 across (streamed up to 8), a source width that is
  // no multiple of four (the last pixels one by one), edge steps across
  // (streamed from the row buffers, the ends of each row that are not
  // whole cache lines stored one by one: fullscreen's picture among them,
  // rows narrower than a line too; 45 -> 40, whose values fit vectors of
  // eight but not of sixteen); each at target starts 0..15 pixels
  // past a 64-byte boundary and with a pitch that moves every row's
  // alignment.
  struct Sizes {
    int sw, sh, dw, dh;
  };
  const Sizes sizes[] = {{328, 414, 1312, 994}, {41, 23, 41, 23},  {42, 23, 84, 46},
                         {40, 23, 120, 50},     {43, 23, 172, 77}, {40, 23, 200, 61},
                         {41, 23, 246, 24},     {44, 23, 308, 99}, {41, 23, 328, 23},
                         {41, 23, 369, 30},     {41, 23, 100, 71}, {328, 414, 1426, 1080},
                         {41, 23, 13, 9},       {45, 23, 40, 30}};
  std::mt19937 random(7);
  for (const Sizes& s : sizes) {
    std::vector<std::uint32_t> src(static_cast<std::size_t>(s.sw) * s.sh);
    for (std::uint32_t& p : src) p = random() & 0xFFFFFF;
    const ConstImage from{src.data(), s.sw, s.sh, s.sw};
    const int pitch = s.dw + 5;
    const std::size_t size = static_cast<std::size_t>(pitch) * s.dh + 8;
    for (int shift = 0; shift < 16; ++shift) {
      // 64-byte aligned buffers (operator new's alignment for vectors of
      // this size is not promised), the picture `shift` pixels in.
      std::vector<std::uint32_t> plain(size + 32, 0xAB000000), streamed(size + 32, 0xAB000000);
      auto at = [&](std::vector<std::uint32_t>& b) {
        const auto misaligned = reinterpret_cast<std::uintptr_t>(b.data()) / 4 % 16;
        return b.data() + (16 - misaligned) % 16 + shift;
      };
      SharpScaler cached;
      cached.scale(from, {at(plain), s.dw, s.dh, pitch});
      // With this CPU's vectors (the rows as values where it has AVX2,
      // sixteen at a time where it has AVX-512), with at most AVX2's and
      // with the baseline's.
      for (const Vectors vectors : {Vectors::Best, Vectors::Avx2, Vectors::Baseline}) {
        std::fill(streamed.begin(), streamed.end(), 0xAB000000);
        SharpScaler streaming(TargetWrites::Streaming, vectors);
        streaming.scale(from, {at(streamed), s.dw, s.dh, pitch});
        // The same pixels, and nothing written between the rows or around.
        const std::uint32_t* p = at(plain);
        const std::uint32_t* q = at(streamed);
        int wrong = 0, outside = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(pitch) * s.dh; ++i) wrong += p[i] != q[i];
        for (const std::uint32_t* r = streamed.data(); r < streamed.data() + streamed.size(); ++r) {
          const std::ptrdiff_t i = r - q;
          const bool inside = i >= 0 && i < std::ptrdiff_t{pitch} * s.dh && i % pitch < s.dw;
          outside += !inside && *r != 0xAB000000;
        }
        const char* kind = vectors == Vectors::Best ? " best" : vectors == Vectors::Avx2 ? " avx2" : " baseline";
        EXPECT_EQ(wrong, 0) << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh << " shifted "
                            << shift << kind;
        EXPECT_EQ(outside, 0) << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh << " shifted "
                              << shift << kind;
      }
    }
  }
}

TEST(SharpScale, EqualRowsGiveTheTwoStepsPixels) {
  // Rows in equal pairs, as mode 13h draws each pixel row twice, and a
  // longer run of equal rows (a border): their blends are copies and
  // they are scaled across once, with the same result. Cached and
  // streamed; fullscreen's size among them.
  struct Sizes {
    int sw, sh, dw, dh;
  };
  const Sizes sizes[] = {{328, 414, 1426, 1080}, {41, 24, 100, 71}, {41, 24, 369, 30}, {41, 24, 164, 61}};
  std::mt19937 random(11);
  for (const Sizes& s : sizes) {
    std::vector<std::uint32_t> src(static_cast<std::size_t>(s.sw) * s.sh);
    for (int y = 0; y < s.sh; ++y) {
      const int from = y < 5 ? 0 : (y % 2 == 1 ? y - 1 : -1);  // rows 0-4 equal, then pairs
      for (int x = 0; x < s.sw; ++x) {
        const auto i = static_cast<std::size_t>(y * s.sw + x);
        src[i] = from >= 0 ? src[static_cast<std::size_t>(from * s.sw + x)] : random() & 0xFFFFFF;
      }
    }
    const std::vector<std::uint32_t> expected = TwoStepReference(src, s.sw, s.sh, s.dw, s.dh);
    struct Way {
      TargetWrites writes;
      Vectors vectors;
      const char* name;
    };
    for (const Way way : {Way{TargetWrites::Cached, Vectors::Best, "cached"},
                          Way{TargetWrites::Streaming, Vectors::Best, "streamed"},
                          Way{TargetWrites::Streaming, Vectors::Avx2, "streamed, avx2"},
                          Way{TargetWrites::Streaming, Vectors::Baseline, "streamed, baseline"}}) {
      std::vector<std::uint32_t> out(static_cast<std::size_t>(s.dw) * s.dh, 0);
      SharpScaler(way.writes, way.vectors).scale({src.data(), s.sw, s.sh, s.sw}, {out.data(), s.dw, s.dh, s.dw});
      int wrong = 0;
      for (std::size_t i = 0; i < out.size(); ++i) wrong += out[i] != expected[i];
      EXPECT_EQ(wrong, 0) << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh << " " << way.name;
    }
  }
}

TEST(SharpScale, ANewPictureOfTheSameSizeIsScaledAnew) {
  // The scaler keeps its row buffers (and, streamed with edge steps
  // across, its spread rows) between calls; they must not carry the
  // previous picture's rows over. Cached, and streamed with each set of
  // vectors; a picture wide enough for the rows as values.
  struct Way {
    TargetWrites writes;
    Vectors vectors;
  };
  for (const Way way : {Way{TargetWrites::Cached, Vectors::Best}, Way{TargetWrites::Streaming, Vectors::Best},
                        Way{TargetWrites::Streaming, Vectors::Avx2}, Way{TargetWrites::Streaming, Vectors::Baseline}}) {
    std::vector<std::uint32_t> a(40 * 3, 0x112233), b(40 * 3, 0x445566), out(90 * 7);
    SharpScaler scaler(way.writes, way.vectors);
    scaler.scale({a.data(), 40, 3, 40}, {out.data(), 90, 7, 90});
    scaler.scale({b.data(), 40, 3, 40}, {out.data(), 90, 7, 90});
    int stale = 0;
    for (std::uint32_t p : out) stale += p != 0x445566u;
    EXPECT_EQ(stale, 0) << static_cast<int>(way.writes) << " " << static_cast<int>(way.vectors);
  }
}

}  // namespace
}  // namespace td::scale
