#include "vga/vga.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "display/display_ops.h"
#include "frame_capture.h"

namespace td {
namespace {

using test::DistinctColour;
using test::FrameCapture;

class VgaTest : public ::testing::Test {
 protected:
  void SetUp() override { test::StartWithDistinctPalette(vga, capture); }
  // Random bytes in the whole of video memory, written straight in; with
  // `runs`, in runs of 1 to 24 equal bytes, as backgrounds and the cleared
  // screen have them, at every alignment.
  void FillMemoryRandomly(bool runs = false) {
    std::mt19937 gen(1234);
    for (std::uint32_t i = 0; i < 65536;) {
      const auto value = static_cast<std::uint8_t>(gen());
      const std::uint32_t length = runs ? 1 + static_cast<std::uint32_t>(gen() % 24) : 1;
      for (std::uint32_t k = 0; k < length && i < 65536; ++k, ++i) {
        vga.writeVideo(static_cast<std::uint16_t>(i), value);
      }
    }
  }
  std::uint32_t ColourOf(std::uint8_t index) const { return DacToRgb(DistinctColour(index)); }
  // What a display position shows: video memory, or colour 0 beyond it.
  std::uint32_t ColourAt(std::uint32_t position) const {
    return ColourOf(position < 65536 ? vga.videoMemory(position) : 0);
  }

  Vga vga;
  FrameCapture capture;
};

struct WindowCase {
  std::uint16_t start;
  std::int16_t split;
};

class WindowTable : public VgaTest,
                    public ::testing::WithParamInterface<std::tuple<WindowCase, bool>> {};

// Every pixel of a frame against the window table: top window from the start
// address in 16-bit units, positions mod 262,144; bottom window from byte 0;
// two scan lines per row; no bottom window from 399 up.
TEST_P(WindowTable, FrameShowsTheWindowsOfStartAddressAndLineCompare) {
  const auto [c, runs] = GetParam();
  FillMemoryRandomly(runs);
  SetSplitLine(vga, c.split);
  SetStartAddress(vga, c.start);
  test::RunToNextFrame(vga, capture);
  const Frame& frame = capture.last();
  const std::uint32_t lineCompare = static_cast<std::uint16_t>(c.split) % 512;
  ASSERT_EQ(frame.lineCompare, lineCompare);
  ASSERT_EQ(frame.startAddress, c.start);
  for (std::uint32_t s = 0; s < 400; ++s) {
    for (std::uint32_t x = 0; x < 320; ++x) {
      const std::uint32_t position =
          s <= lineCompare ? (4u * c.start + 320u * (s / 2) + x) % 262144u
                           : 320u * ((s - lineCompare - 1) / 2) + x;
      ASSERT_EQ(frame.active(static_cast<int>(x), static_cast<int>(s)), ColourAt(position))
          << "scan line " << s << " pixel " << x;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    SplitsAndStarts, WindowTable,
    ::testing::Combine(
        ::testing::Values(WindowCase{0, 400}, WindowCase{0, 399}, WindowCase{0, 199},
                          WindowCase{0, 200},   // even: last top row on one scan line
                          WindowCase{0, 711},   // 512 + 199: taken mod 512
                          WindowCase{80, 400},  // one row up
                          WindowCase{1, 400},   // four pixels left
                          WindowCase{65516, 400}, WindowCase{65138, 399},
                          WindowCase{8322, 299}, WindowCase{3602, 251}),
        ::testing::Bool()));

// The maximum scan line register's row height (bits 0..4, plus one) sets
// how many scan lines show one row of video memory, in both windows.
TEST_F(VgaTest, RowHeightSetsTheScanLinesOfEachRow) {
  FillMemoryRandomly();
  SetSplitLine(vga, 250);
  SetStartAddress(vga, 80);
  for (const std::uint32_t height : {1u, 2u, 3u, 4u, 32u}) {
    vga.out(0x3D4, 0x09);
    vga.out(0x3D5, static_cast<std::uint8_t>((vga.crtcRegister(0x09) & 0xE0) | (height - 1)));
    test::RunToNextFrame(vga, capture);
    test::RunToNextFrame(vga, capture);  // the first is cut where the register changed
    const Frame& frame = capture.last();
    for (std::uint32_t s = 0; s < 400; ++s) {
      const std::uint32_t row = s <= 250 ? 1 + s / height : (s - 251) / height;
      for (std::uint32_t x = 0; x < 320; x += 7) {
        ASSERT_EQ(frame.active(static_cast<int>(x), static_cast<int>(s)), ColourAt(320 * row + x))
            << "height " << height << " scan line " << s << " pixel " << x;
      }
    }
  }
}

TEST_F(VgaTest, StartAddressesMoveThePictureAsTheHardwareDoes) {
  FillMemoryRandomly();
  SetSplitLine(vga, 400);
  SetStartAddress(vga, 65516);
  test::RunToNextFrame(vga, capture);
  const Frame& f = capture.last();
  // First row: 80 positions outside video memory, then bytes 0..239.
  for (int x = 0; x < 80; ++x) EXPECT_EQ(f.active(x, 0), ColourOf(0));
  for (int x = 80; x < 320; ++x) EXPECT_EQ(f.active(x, 1), ColourAt(static_cast<std::uint32_t>(x - 80)));
  // Second row: bytes 240..559.
  for (int x = 0; x < 320; ++x) EXPECT_EQ(f.active(x, 2), ColourAt(static_cast<std::uint32_t>(240 + x)));
}

TEST_F(VgaTest, ModeSetClearsMemoryAndLeavesNoSplit) {
  vga.writeVideo(100, 7);
  vga.enterMode13h();
  EXPECT_EQ(vga.videoMemory(100), 0);
  EXPECT_EQ(vga.startAddressRegister(), 0);
  EXPECT_EQ(vga.lineCompare(), 1023);
  EXPECT_EQ(vga.crtcRegister(0x07), 0x1F);
  EXPECT_EQ(vga.crtcRegister(0x09), 0x41);
}

TEST_F(VgaTest, SplitLineKeepsTheOtherBitsOfOverflowAndMaxScanLine) {
  struct Case {
    std::uint8_t overflow, maxScanLine;
    std::int16_t line;
    std::uint8_t wantOverflow, wantMaxScanLine;
  };
  const Case cases[] = {
      {0x1F, 0x41, 199, 0x0F, 0x01},   // bit 8 clear, bit 9 cleared
      {0x0F, 0x41, 300, 0x1F, 0x01},   // bit 8 set
      {0xEF, 0xFF, 400, 0xFF, 0xBF},   // every other bit kept
      {0x10, 0x40, 255, 0x00, 0x00},
      {0x00, 0x00, 1023, 0x10, 0x00},  // 1023 mod 512 = 511: bit 8 set
  };
  for (const Case& c : cases) {
    vga.out(0x3D4, 0x07);
    vga.out(0x3D5, c.overflow);
    vga.out(0x3D4, 0x09);
    vga.out(0x3D5, c.maxScanLine);
    SetSplitLine(vga, c.line);
    EXPECT_EQ(vga.crtcRegister(0x07), c.wantOverflow) << c.line;
    EXPECT_EQ(vga.crtcRegister(0x09), c.wantMaxScanLine) << c.line;
    EXPECT_EQ(vga.lineCompare(), static_cast<std::uint16_t>(c.line) % 512) << c.line;
  }
}

TEST_F(VgaTest, RetraceWaitsReturnWithinTheSameRetrace) {
  vga.advance(100 * 800);  // mid-frame
  WaitVerticalRetrace(vga);
  EXPECT_TRUE(vga.inVerticalRetrace());
  EXPECT_EQ(vga.beamLine(), 412u);
  const std::uint64_t before = vga.elapsedDots();
  WaitVerticalRetrace(vga);
  WaitVerticalRetrace(vga);
  EXPECT_TRUE(vga.inVerticalRetrace());
  EXPECT_EQ(vga.elapsedDots() - before, 2 * vga.profile().portReadDots);  // one read each
  // Past the retrace, the next wait runs on to the next frame's retrace.
  vga.advance(3 * 800);
  const std::uint64_t frames = vga.framesEmitted();
  WaitVerticalRetrace(vga);
  EXPECT_EQ(vga.beamLine(), 412u);
  EXPECT_EQ(vga.framesEmitted(), frames + 1);
}

TEST_F(VgaTest, InputStatusRetraceBitOnLines412And413Only) {
  int retraceLines = 0;
  for (int line = 0; line < 449; ++line) {
    if (vga.in(0x3DA) & 0x08) {
      ++retraceLines;
      EXPECT_TRUE(vga.beamLine() == 412 || vga.beamLine() == 413) << vga.beamLine();
    }
    vga.advance(800 - vga.profile().portReadDots);
  }
  EXPECT_EQ(retraceLines, 2);
}

TEST_F(VgaTest, PulseBackgroundEndsAtRedGreenZeroAndTouchesOnlyEntries0And1) {
  UploadBasePalette(vga);
  PulseBackground(vga, 56, 60);
  EXPECT_EQ(vga.dacEntry(0), (Rgb6{56, 60, 0}));
  EXPECT_EQ(vga.dacEntry(1), (Rgb6{56, 60, 0}));
  for (int i = 2; i < 256; ++i) EXPECT_EQ(vga.dacEntry(i), BasePalette[static_cast<std::size_t>(i)]) << i;
  // The upload replaces what the sweep left in entries 0 and 1.
  UploadBasePalette(vga);
  EXPECT_EQ(vga.dacEntry(0), BasePalette[0]);
  EXPECT_EQ(vga.dacEntry(1), BasePalette[1]);
}

TEST_F(VgaTest, DacIndexMovesOnAfterEveryThirdDataWrite) {
  vga.out(0x3C8, 10);
  for (int i = 0; i < 6; ++i) vga.out(0x3C9, static_cast<std::uint8_t>(i + 1));
  EXPECT_EQ(vga.dacEntry(10), (Rgb6{1, 2, 3}));
  EXPECT_EQ(vga.dacEntry(11), (Rgb6{4, 5, 6}));
  vga.out(0x3C9, 0xFF);  // only six bits are kept
  vga.out(0x3C9, 0x40);
  vga.out(0x3C9, 0x3F);
  EXPECT_EQ(vga.dacEntry(12), (Rgb6{63, 0, 63}));
}

// A palette write shows from the beam position where it happened onward:
// the rest of that scan line and everything below, not what was drawn.
TEST_F(VgaTest, PaletteWriteLandsOnThePixelWhereTheBeamIs) {
  WaitVerticalRetrace(vga);
  vga.advance((449 - 412) * 800 + 100 * 800 + 300 - 3 * vga.profile().portWriteDots - 56);
  // Beam now near line 100, dot 300 - 4 writes; the fourth write lands there.
  SetDacColor(vga, 0, 63, 0, 0);
  const std::uint32_t writeDot = vga.beamDot();
  ASSERT_EQ(vga.beamLine(), 100u);
  test::RunToNextFrame(vga, capture);
  const Frame& f = capture.last();
  const std::uint32_t red = DacToRgb({63, 0, 0});
  const std::uint32_t old = ColourOf(0);
  const int firstNew = static_cast<int>((writeDot + 1) / 2) - Frame::kBorderLeft;
  for (int x = 0; x < 320; ++x) {
    EXPECT_EQ(f.active(x, 99), old) << x;
    EXPECT_EQ(f.active(x, 100), x < firstNew ? old : red) << x;
    EXPECT_EQ(f.active(x, 101), red) << x;
  }
  // The border below the picture shows entry 0 too.
  EXPECT_EQ(f.pixels[(Frame::kHeight - 1) * Frame::kWidth], red);
}

TEST_F(VgaTest, PaletteWriteDuringBlankingAppliesFromTheFirstLine) {
  WaitVerticalRetrace(vga);
  SetDacColor(vga, 0, 0, 0, 63);
  test::RunToNextFrame(vga, capture);
  const Frame& f = capture.last();
  EXPECT_EQ(f.active(0, 0), DacToRgb({0, 0, 63}));
  EXPECT_EQ(f.pixels[0], DacToRgb({0, 0, 63}));  // top border too
}

TEST_F(VgaTest, VideoWriteShowsOnlyWhereTheBeamPassesAfterIt) {
  WaitVerticalRetrace(vga);
  vga.advance((449 - 412) * 800 + 50 * 800);  // beam on line 50 (pixel row 25)
  vga.writeVideo(10 * 320 + 5, 200);   // row 10, already drawn
  vga.writeVideo(100 * 320 + 5, 200);  // row 100, still to come
  test::RunToNextFrame(vga, capture);
  EXPECT_EQ(capture.last().active(5, 20), ColourOf(0));
  EXPECT_EQ(capture.last().active(5, 200), ColourOf(200));
  test::RunToNextFrame(vga, capture);
  EXPECT_EQ(capture.last().active(5, 20), ColourOf(200));
}

// Video writes draw what the beam has passed only when it may show the byte
// written. A card that draws everything passed before each write (a CRTC
// write of an unused register's own value does that) shows the same frames,
// whatever the writes hit: the line being drawn, the next one, the border.
TEST(VideoWrites, ShowTheSameFramesAsDrawingBeforeEveryWrite) {
  Vga lazy;
  Vga eager;
  FrameCapture lazyFrames;
  FrameCapture eagerFrames;
  test::StartWithDistinctPalette(lazy, lazyFrames);
  test::StartWithDistinctPalette(eager, eagerFrames);
  // The offset register, which rendering takes as fixed.
  const std::uint8_t offsetValue = eager.crtcRegister(0x13);
  std::mt19937 gen(5);
  for (int frame = 0; frame < 4; ++frame) {
    SetStartAddress(lazy, static_cast<std::uint16_t>(frame * 1000));
    SetStartAddress(eager, static_cast<std::uint16_t>(frame * 1000));
    while (lazyFrames.frames.size() == static_cast<std::size_t>(frame)) {
      // Near the byte that the beam shows now, or anywhere.
      const std::uint32_t line = lazy.beamLine();
      const std::uint32_t shown = 4 * frame * 1000 + 320 * (line / 2) + lazy.beamDot() / 2;
      const std::uint32_t offset =
          gen() % 2 ? shown + static_cast<std::uint32_t>(gen() % 700) - 350
                    : static_cast<std::uint32_t>(gen());
      const auto value = static_cast<std::uint8_t>(gen());
      eager.out(0x3D4, 0x13);
      eager.out(0x3D5, offsetValue);
      lazy.advance(2 * lazy.profile().portWriteDots);
      eager.writeVideo(static_cast<std::uint16_t>(offset), value);
      lazy.writeVideo(static_cast<std::uint16_t>(offset), value);
      const auto pause = static_cast<std::uint32_t>(gen() % 64);
      lazy.advance(pause);
      eager.advance(pause);
    }
  }
  ASSERT_EQ(eagerFrames.frames.size(), lazyFrames.frames.size());
  for (std::size_t i = 0; i < lazyFrames.frames.size(); ++i) {
    EXPECT_TRUE(lazyFrames.frames[i]->pixels == eagerFrames.frames[i]->pixels) << "frame " << i;
  }
}

// A sink that looks at every third frame gets those frames as a sink that
// looks at all of them does, and every frame's registers; the frames it
// passed over are not drawn.
TEST(FramesNotWanted, AreSkippedAndTheOthersDrawnInFull) {
  struct EveryThird final : FrameSink {
    void frameDone(const Frame& frame) override { frames.push_back(std::make_unique<Frame>(frame)); }
    bool wantsPixels(std::uint64_t next) override { return next % 3 == 0; }
    std::vector<std::unique_ptr<Frame>> frames;
  };
  Vga some;
  Vga all;
  EveryThird someFrames;
  FrameCapture allFrames;
  test::StartWithDistinctPalette(some, someFrames);
  test::StartWithDistinctPalette(all, allFrames);
  std::mt19937 gen(11);
  while (allFrames.frames.size() < 10) {
    // Palette writes, video writes and start addresses at random moments.
    const auto what = gen() % 3;
    const auto a = static_cast<std::uint8_t>(gen());
    const auto b = static_cast<std::uint16_t>(gen());
    for (Vga* v : {&some, &all}) {
      if (what == 0) SetDacColor(*v, a, 63, 0, 63);
      if (what == 1) v->writeVideo(b, a);
      if (what == 2) SetStartAddress(*v, b % 2000);
      v->advance(static_cast<std::uint32_t>(b % 3000));
    }
  }
  ASSERT_EQ(someFrames.frames.size(), allFrames.frames.size());
  bool skippedDiffer = false;
  for (std::size_t i = 0; i < allFrames.frames.size(); ++i) {
    const Frame& f = *someFrames.frames[i];
    const Frame& g = *allFrames.frames[i];
    EXPECT_EQ(f.number, g.number);
    EXPECT_EQ(f.startAddress, g.startAddress);
    EXPECT_EQ(f.lineCompare, g.lineCompare);
    if (i % 3 == 0) {
      EXPECT_TRUE(f.pixels == g.pixels) << "frame " << i;
    } else {
      skippedDiffer |= f.pixels != g.pixels;
    }
  }
  EXPECT_TRUE(skippedDiffer);
}

TEST_F(VgaTest, StartAddressWrittenMidFrameWaitsForTheRetrace) {
  FillMemoryRandomly();
  WaitVerticalRetrace(vga);
  vga.advance((449 - 412) * 800 + 200 * 800);
  SetStartAddress(vga, 80);
  test::RunToNextFrame(vga, capture);
  EXPECT_EQ(capture.last().startAddress, 0);
  EXPECT_EQ(capture.last().active(0, 399), ColourAt(199 * 320));
  test::RunToNextFrame(vga, capture);
  EXPECT_EQ(capture.last().startAddress, 80);
  EXPECT_EQ(capture.last().active(0, 0), ColourAt(320));
}

// The start address is taken over as the retrace ends (line 414), not as it
// begins like a VGA's: the scroller writes it after the split, both after
// its retrace wait, and the two are meant for the same frame.
TEST_F(VgaTest, StartAddressIsTakenOverAtTheEndOfTheRetrace) {
  struct Case {
    const char* when;
    std::uint32_t line, dot;  // where the start address is written; 0: right after the split
    std::size_t framesLater;  // the first frame to show it
  };
  const Case cases[] = {
      {"right after the split", 0, 0, 1},
      {"in the retrace's last line", 413, 500, 1},  // its 4 OUTs end at dot 740
      {"once the retrace is over", 414, 0, 2},
  };
  for (const Case& c : cases) {
    SetStartAddress(vga, 0);
    test::RunToNextFrame(vga, capture);
    test::RunToNextFrame(vga, capture);
    SetSplitLine(vga, 299);  // waits for the retrace
    ASSERT_EQ(vga.beamLine(), 412u) << c.when;
    if (c.line != 0) vga.advance((c.line - 412) * 800 + c.dot - vga.beamDot());
    SetStartAddress(vga, 80);
    const std::size_t next = capture.frames.size();
    test::RunToNextFrame(vga, capture);
    test::RunToNextFrame(vga, capture);
    EXPECT_EQ(capture.frames[next]->lineCompare, 299) << c.when;
    EXPECT_EQ(capture.frames[next]->startAddress, c.framesLater == 1 ? 80 : 0) << c.when;
    EXPECT_EQ(capture.frames[next + 1]->startAddress, 80) << c.when;
  }
}

TEST(DacConversion, SixBitLevelsSpreadOverEightBits) {
  for (int v = 0; v < 64; ++v) {
    const int expected = (v * 255 * 2 + 63) / 126;  // nearest to v * 255 / 63
    EXPECT_NEAR(Dac6To8(static_cast<std::uint8_t>(v)), expected, 1) << v;
    if (v > 0) {
      EXPECT_GT(Dac6To8(static_cast<std::uint8_t>(v)), Dac6To8(static_cast<std::uint8_t>(v - 1)));
    }
  }
  EXPECT_EQ(Dac6To8(0), 0);
  EXPECT_EQ(Dac6To8(63), 255);
}

}  // namespace
}  // namespace td
