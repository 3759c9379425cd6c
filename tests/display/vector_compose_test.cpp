// The AVX-512 palette lookup against the plain one: the same pixels and the
// same changed rows, first for the lookup alone on spans that start and end
// anywhere in a vector, then for a line along which the DAC changed, then
// for whole cards, one of them forced onto the
// plain loop, running programs whose DAC writes land mid-line. Skipped
// where the CPU lacks AVX-512 (F, BW, VBMI): there the card only has the
// plain loop.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "display/display_ops.h"
#include "frame_capture.h"
#include "vga/compose.h"
#include "vga/compose_vector.h"
#include "vga/vga.h"

namespace td {
namespace {

#define TD_REQUIRE_VECTOR_COMPOSE()                                             \
  do {                                                                          \
    if (!VectorComposeSupported()) GTEST_SKIP() << "this CPU lacks AVX-512 VBMI"; \
  } while (false)

// A palette where every entry differs in every byte, as planes and as
// 0x00RRGGBB entries.
struct TestPalette {
  TestPalette() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      rgb[i] = ((i * 0x9Du + 0x31u) & 0xFF) << 16 | ((i * 0x3Bu + 0x7u) & 0xFF) << 8 |
               ((255 - i) & 0xFF);
      planes.set(static_cast<std::uint8_t>(i), rgb[i]);
    }
  }
  std::uint32_t rgb[256];
  PalettePlanes planes;
};

// Index bytes on a page of their own between two pages that may not be
// read, so that a read before the first index or past the last one faults.
class GuardedIndices {
 public:
  GuardedIndices() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* at = mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return;
    base_ = static_cast<std::uint8_t*>(at);
    mprotect(base_, page_, PROT_NONE);
    mprotect(base_ + 2 * page_, page_, PROT_NONE);
  }
  ~GuardedIndices() {
    if (base_ != nullptr) munmap(base_, 3 * page_);
  }
  GuardedIndices(const GuardedIndices&) = delete;
  GuardedIndices& operator=(const GuardedIndices&) = delete;
  bool ok() const { return base_ != nullptr; }
  // `n` bytes at the start of the readable page, or ending at its end.
  std::uint8_t* atStart() { return base_ + page_; }
  std::uint8_t* endingAtEnd(std::size_t n) { return base_ + 2 * page_ - n; }

 private:
  std::size_t page_;
  std::uint8_t* base_ = nullptr;
};

enum class Indices { Distinct, EqualRuns, AllSame };
enum class Twin { None, Compared, KnownEqual };
enum class Before { Same, OnePixelDiffers, Other };

struct SpanCase {
  std::string name;
  std::uint32_t from, to, count;  // indices from `from` to `to`, entry 0 around them
  Indices indices;
  Twin twin;
  Before before;        // what the lines hold before the call
  std::uint32_t differ = 0;  // the pixel that differs for OnePixelDiffers
};

std::ostream& operator<<(std::ostream& os, const SpanCase& c) { return os << c.name; }

std::vector<std::uint8_t> MakeIndices(Indices kind, std::uint32_t n) {
  std::vector<std::uint8_t> v(n);
  std::mt19937 gen(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    switch (kind) {
      case Indices::Distinct:
        v[i] = static_cast<std::uint8_t>(i * 97 + 13);  // every value, bit 7 both ways
        break;
      case Indices::EqualRuns:
        v[i] = static_cast<std::uint8_t>(0x80 + (i / 8) * 41);  // eight equal at a time
        break;
      case Indices::AllSame:
        v[i] = 200;
        break;
    }
  }
  return v;
}

// What the plain loop makes of a span: the border in entry 0 (FillPixels)
// around ComposePixels.
unsigned PlainSpan(const std::uint8_t* indices, const std::uint32_t* palette, std::uint32_t from,
                   std::uint32_t to, std::uint32_t count, std::uint32_t* out, std::uint32_t* twin,
                   bool compareTwin) {
  unsigned changed = 0;
  auto fill = [&](std::uint32_t a, std::uint32_t b) {
    if (a >= b) return;
    if (FillPixels(out + a, b - a, palette[0])) changed |= kFirstLineChanged;
    if (twin != nullptr && FillPixels(twin + a, b - a, palette[0])) changed |= kTwinLineChanged;
  };
  fill(0, from);
  if (twin == nullptr) {
    changed |= ComposePixels<false>(indices, palette, to - from, out + from, nullptr);
  } else if (compareTwin) {
    changed |= ComposePixels<true>(indices, palette, to - from, out + from, twin + from);
  } else {
    changed |= ComposePixels<true, false>(indices, palette, to - from, out + from, twin + from);
  }
  fill(to, count);
  if (twin != nullptr && !compareTwin) {
    changed = (changed & ~kTwinLineChanged) | ((changed & kFirstLineChanged) != 0 ? kTwinLineChanged : 0u);
  }
  return changed;
}

// Two lines of `count` pixels, the first `shift` pixels past a cache line
// boundary (the vector lookup cuts its blocks there), and a canary on each
// side of each.
struct Lines {
  static constexpr std::uint32_t kCanary = 0xDEADBEEF;
  static constexpr std::uint32_t kPad = 32;
  static constexpr std::uint32_t kMostPixels = 400;
  Lines(std::uint32_t n, std::uint32_t shift) : count(n), shift_(shift) { store.fill(kCanary); }
  std::uint32_t* out() { return store.data() + kPad + shift_; }
  std::uint32_t* twin() { return store.data() + kMostPixels + 3 * kPad + shift_; }
  std::uint32_t count;

 private:
  std::uint32_t shift_;

 public:
  alignas(64) std::array<std::uint32_t, 2 * (kMostPixels + 2 * kPad)> store;
};

class VectorSpanTest : public ::testing::TestWithParam<SpanCase> {};

TEST_P(VectorSpanTest, MatchesThePlainLoop) {
  TD_REQUIRE_VECTOR_COMPOSE();
  const SpanCase& c = GetParam();
  GuardedIndices guarded;
  ASSERT_TRUE(guarded.ok());
  const TestPalette palette;
  const std::vector<std::uint8_t> source = MakeIndices(c.indices, c.to - c.from);
  // With the indices against the page before and against the page after,
  // the first line at every position within a cache line.
  for (int run = 0; run < 32; ++run) {
    const int side = run % 2;
    const auto shift = static_cast<std::uint32_t>(run / 2);
    std::uint8_t* indices =
        side == 0 ? guarded.atStart() : guarded.endingAtEnd(source.size());
    std::copy(source.begin(), source.end(), indices);
    Lines plain(c.count, shift), vector(c.count, shift);
    if (c.before != Before::Other) {
      // The lines hold the span's own pixels already, bar one.
      Lines scratch(c.count, shift);
      PlainSpan(indices, palette.rgb, c.from, c.to, c.count, scratch.out(), scratch.twin(), true);
      plain.store = scratch.store;
      if (c.before == Before::OnePixelDiffers) {
        // The twin alone where it is compared; both lines where the twin is
        // known to equal the first.
        if (c.twin != Twin::Compared) plain.out()[c.differ] ^= 0x010000;
        if (c.twin != Twin::None) plain.twin()[c.differ] ^= 0x010000;
      }
    } else {
      for (std::uint32_t i = 0; i < c.count; ++i) plain.out()[i] = plain.twin()[i] = i;
    }
    vector.store = plain.store;
    const bool hasTwin = c.twin != Twin::None;
    const bool compareTwin = c.twin == Twin::Compared;
    const unsigned want =
        PlainSpan(indices, palette.rgb, c.from, c.to, c.count, plain.out(),
                  hasTwin ? plain.twin() : nullptr, compareTwin);
    const unsigned got =
        ComposePixelsVector(indices, palette.planes, c.from, c.to, c.count, vector.out(),
                            hasTwin ? vector.twin() : nullptr, compareTwin);
    EXPECT_EQ(got, want) << "side " << side << " shift " << shift;
    ASSERT_EQ(vector.store, plain.store) << "side " << side << " shift " << shift;  // and canaries
  }
}

const SpanCase kSpans[] = {
    // A whole line of mode 13h: 4 border pixels, 320 of the picture, 4.
    {"WholeLinePair", 4, 324, 328, Indices::Distinct, Twin::KnownEqual, Before::Other},
    {"WholeLineBothCompared", 4, 324, 328, Indices::Distinct, Twin::Compared, Before::Other},
    {"WholeLineAlone", 4, 324, 328, Indices::EqualRuns, Twin::None, Before::Other},
    {"UnchangedLine", 4, 324, 328, Indices::Distinct, Twin::Compared, Before::Same},
    // A change in the last lane of a part vector, in the border, and in
    // the twin alone, where only the twin's comparison can see it.
    {"ChangeInTheLastPixel", 4, 324, 328, Indices::Distinct, Twin::Compared,
     Before::OnePixelDiffers, 327},
    {"ChangeInTheLeftBorder", 4, 324, 328, Indices::EqualRuns, Twin::None,
     Before::OnePixelDiffers, 1},
    {"ChangeAtAVectorEdge", 4, 324, 328, Indices::Distinct, Twin::KnownEqual,
     Before::OnePixelDiffers, 64},
    {"ChangeInAShortTail", 0, 37, 37, Indices::Distinct, Twin::Compared, Before::OnePixelDiffers,
     36},
    // Spans the card cuts where the DAC changes: they start and end inside
    // vectors, with or without border.
    {"StartsMidVector", 0, 101, 101, Indices::Distinct, Twin::None, Before::Other},
    {"EndsInTheRightBorder", 0, 75, 79, Indices::Distinct, Twin::None, Before::Other},
    {"OnlyTheRightBorder", 0, 0, 3, Indices::Distinct, Twin::None, Before::Other},
    {"BorderOnly", 0, 0, 20, Indices::AllSame, Twin::Compared, Before::Other},
    {"ShortestVectorSpan", 0, kVectorComposeMinPixels, kVectorComposeMinPixels, Indices::Distinct,
     Twin::KnownEqual, Before::Other},
    {"OnePixel", 0, 1, 1, Indices::Distinct, Twin::Compared, Before::Other},
    {"SixtyThree", 1, 63, 63, Indices::Distinct, Twin::None, Before::Other},
    {"SixtyFive", 0, 65, 65, Indices::EqualRuns, Twin::KnownEqual, Before::Other},
    {"AllEqual", 4, 324, 328, Indices::AllSame, Twin::KnownEqual, Before::Other},
};

INSTANTIATE_TEST_SUITE_P(Spans, VectorSpanTest, ::testing::ValuesIn(kSpans),
                         [](const auto& param) { return param.param.name; });

// The lookup of one line along which the DAC changed, against the palette
// changed pixel by pixel: each pixel shows its entry as it was at it.
struct ChangingCase {
  std::string name;
  std::uint32_t from, to, count;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> changes;  // (at, entry), in order
};

std::ostream& operator<<(std::ostream& os, const ChangingCase& c) { return os << c.name; }

class VectorChangingTest : public ::testing::TestWithParam<ChangingCase> {};

TEST_P(VectorChangingTest, ShowsEachEntryAsItWasAtThePixel) {
  TD_REQUIRE_VECTOR_COMPOSE();
  const ChangingCase& c = GetParam();
  GuardedIndices guarded;
  ASSERT_TRUE(guarded.ok());
  const TestPalette start;
  const std::vector<std::uint8_t> source = MakeIndices(Indices::Distinct, c.to - c.from);
  std::uint8_t* indices = guarded.endingAtEnd(source.size());
  std::copy(source.begin(), source.end(), indices);
  // The changes as the card records them, and the DAC after all of them.
  std::uint32_t now[256];
  std::copy(std::begin(start.rgb), std::end(start.rgb), now);
  std::vector<EntryChange> changes;
  for (std::size_t k = 0; k < c.changes.size(); ++k) {
    const auto [at, entry] = c.changes[k];
    const auto rgb = static_cast<std::uint32_t>(0x010203u * (k + 1) + 0x40u * entry) & 0xFFFFFFu;
    changes.push_back({at, now[entry], rgb, entry});
    now[entry] = rgb;
  }
  PalettePlanes after;
  for (int i = 0; i < 256; ++i) after.set(static_cast<std::uint8_t>(i), now[i]);
  // The reference: the DAC from the start, each change applied at its pixel.
  std::vector<std::uint32_t> want(c.count);
  std::uint32_t dac[256];
  std::copy(std::begin(start.rgb), std::end(start.rgb), dac);
  std::size_t next = 0;
  for (std::uint32_t i = 0; i < c.count; ++i) {
    for (; next < changes.size() && changes[next].at <= i; ++next) {
      dac[changes[next].index] = changes[next].rgb;
    }
    want[i] = dac[i >= c.from && i < c.to ? indices[i - c.from] : 0];
  }
  for (const bool same : {false, true}) {
    Lines lines(c.count, 3);
    Lines expected(c.count, 3);
    for (std::uint32_t i = 0; i < c.count; ++i) {
      lines.out()[i] = same ? want[i] : i;
      expected.out()[i] = want[i];
    }
    const unsigned changed = ComposePixelsVectorChanging(
        indices, after, c.from, c.to, c.count, lines.out(), changes.data(),
        static_cast<std::uint32_t>(changes.size()));
    EXPECT_EQ(changed, same ? 0u : kFirstLineChanged);
    ASSERT_EQ(lines.store, expected.store) << "same " << same;  // and canaries
  }
}

std::vector<std::pair<std::uint32_t, std::uint8_t>> ManyChanges() {
  std::vector<std::pair<std::uint32_t, std::uint8_t>> v;
  std::mt19937 gen(4);
  std::uint32_t at = 0;
  for (int k = 0; k < 32; ++k) {
    at += static_cast<std::uint32_t>(gen() % 12);
    v.emplace_back(at, static_cast<std::uint8_t>(gen() % 3 == 0 ? 0 : gen()));
  }
  return v;
}

const ChangingCase kChanging[] = {
    {"NoChanges", 4, 324, 328, {}},
    {"SweepOfEntries1And0", 4, 324, 328, {{60, 1}, {120, 0}, {180, 1}, {300, 0}}},
    {"AtBlockEdges", 4, 324, 328, {{0, 5}, {63, 5}, {64, 9}, {128, 9}, {327, 5}}},
    {"OneEntryTwiceAtOnePixel", 4, 324, 328, {{100, 7}, {100, 7}, {101, 7}}},
    {"EveryQuarterOfTheDac", 4, 324, 328, {{10, 3}, {90, 70}, {150, 140}, {200, 250}}},
    {"BorderEntryInBothBorders", 4, 324, 328, {{2, 0}, {200, 0}, {326, 0}}},
    {"AtTheEndOnly", 4, 324, 328, {{328, 1}}},
    {"ShortSpan", 0, 37, 37, {{5, 200}, {36, 200}}},
    {"BorderAlone", 0, 0, 20, {{3, 0}, {19, 0}}},
    {"ThirtyTwoChanges", 4, 324, 328, ManyChanges()},
};

INSTANTIATE_TEST_SUITE_P(Changes, VectorChangingTest, ::testing::ValuesIn(kChanging),
                         [](const auto& param) { return param.param.name; });

// Whole cards: the same program on one card with the vector lookup and one
// forced onto the plain loop; every frame's pixels and changed rows agree.
using Program = std::function<void(Vga&, int frame)>;

struct CardCase {
  std::string name;
  Program program;
};

std::ostream& operator<<(std::ostream& os, const CardCase& c) { return os << c.name; }

std::vector<std::unique_ptr<Frame>> RunCard(bool vector, bool skip, const Program& program) {
  Vga vga;
  vga.setVectorCompose(vector);
  vga.setSkipUnchangedLines(skip);
  test::FrameCapture capture;
  test::StartWithDistinctPalette(vga, capture);
  std::mt19937 gen(11);
  for (std::uint32_t i = 0; i < 65536; ++i) {
    // Runs of equal indices among distinct ones.
    const auto v = static_cast<std::uint8_t>(gen());
    vga.writeVideo(static_cast<std::uint16_t>(i), (i / 64) % 3 == 0 ? std::uint8_t(i / 64) : v);
  }
  for (int f = 0; f < 6; ++f) {
    WaitVerticalRetrace(vga);
    program(vga, f);
  }
  test::RunToNextFrame(vga, capture);
  return std::move(capture.frames);
}

// A sweep of DAC entries 0 and 1 (the border and an index of the picture)
// with `gap` dots between the writes: each write cuts the line it lands on.
void Sweep(Vga& vga, int steps, std::uint32_t gap) {
  for (int s = 0; s < steps; ++s) {
    SetDacColor(vga, 1, static_cast<std::uint8_t>(s & 63), 30, 5);
    SetDacColor(vga, 0, 10, static_cast<std::uint8_t>(s & 63), 40);
    vga.advance(gap);
  }
}

const CardCase kCards[] = {
    {"StillPicture", [](Vga&, int) {}},
    {"PulseBackground", [](Vga& vga, int f) {
       SetStartAddress(vga, static_cast<std::uint16_t>(f * 81));
       PulseBackground(vga, 56, 60);
     }},
    // Writes 7 dots apart and more: spans of every length around the
    // shortest one the vector lookup takes, starting anywhere.
    {"DacWritesMidLine", [](Vga& vga, int f) {
       std::mt19937 gen(static_cast<unsigned>(f));
       for (int s = 0; s < 300; ++s) Sweep(vga, 1, static_cast<std::uint32_t>(7 + gen() % 97));
     }},
    {"SplitAndScroll", [](Vga& vga, int f) {
       SetSplitLine(vga, static_cast<std::int16_t>(150 + f * 20));
       SetStartAddress(vga, static_cast<std::uint16_t>(3602 + f));
       Sweep(vga, 40, 300);
     }},
    // The window runs past the end of the display address space.
    {"StartNearTheEndOfTheAddressSpace", [](Vga& vga, int f) {
       SetStartAddress(vga, static_cast<std::uint16_t>(0xFFE0 + f));
       Sweep(vga, 20, 500);
     }},
    {"VideoWritesBehindTheBeam", [](Vga& vga, int f) {
       Sweep(vga, 30, 200);
       for (int i = 0; i < 500; ++i) {
         vga.writeVideo(static_cast<std::uint16_t>(i * 131 + f), static_cast<std::uint8_t>(i));
       }
     }},
};

class VectorCardTest : public ::testing::TestWithParam<CardCase> {};

TEST_P(VectorCardTest, SameFramesAsThePlainLoop) {
  TD_REQUIRE_VECTOR_COMPOSE();
  for (const bool skip : {true, false}) {
    const auto vector = RunCard(true, skip, GetParam().program);
    const auto plain = RunCard(false, skip, GetParam().program);
    ASSERT_EQ(vector.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
      ASSERT_EQ(vector[i]->pixels, plain[i]->pixels) << "frame " << i << " skip " << skip;
      ASSERT_EQ(vector[i]->changedRows, plain[i]->changedRows) << "frame " << i << " skip " << skip;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, VectorCardTest, ::testing::ValuesIn(kCards),
                         [](const auto& param) { return param.param.name; });

TEST(VectorCompose, CardChoosesTheCpusLookupAndCanBeForcedOff) {
  Vga vga;
  EXPECT_EQ(vga.vectorCompose(), VectorComposeSupported());
  vga.setVectorCompose(false);
  EXPECT_FALSE(vga.vectorCompose());
  vga.setVectorCompose(true);
  EXPECT_EQ(vga.vectorCompose(), VectorComposeSupported());
}

}  // namespace
}  // namespace td
