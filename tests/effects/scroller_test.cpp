#include "effects/scroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "assets/pictures.h"
#include "effects_harness.h"

namespace td {
namespace {

using test::FrameRecord;
using test::Recorder;

const Picture& PanelPicture(int code) {
  const Picture* pictures[] = {&PanelPicture1, &PanelPicture2, &PanelPicture3, &PanelPicture4};
  return *pictures[(code - 2) / 2];
}

// Index of half-row r (2..99), column x of a panel.
std::uint8_t PanelPixel(int code, int r, int x) {
  return PanelPicture(code)[static_cast<std::size_t>((r + 100 * (code & 1)) * 320 + x)];
}

std::uint32_t ColourOf(std::uint8_t index, std::uint32_t background) {
  return index < 2 ? background : DacToRgb(BasePalette[index]);
}

std::uint32_t Background(int red, int green) {
  return DacToRgb({static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green), 0});
}

// The curves and the background colour as the scroller is to compute them,
// written out here rather than taken from the code under test.
int ExpectedOffset(int mode, double phi) {
  long v = 0;
  switch (mode) {
    case 0: v = std::lround(std::sin(phi) * 100.0 * std::cos(phi)); break;
    case 1: v = std::lround(std::sin(phi) * 90.0 * std::cos(std::sin(phi))); break;
    default: v = 45 - std::lround(std::fabs(std::sin(phi) * 90.0)); break;
  }
  return static_cast<int>(std::max(v, -50L));
}
std::uint32_t ExpectedBackground(double greenPhase, double redPhase) {
  const long green = std::lround(std::sin(greenPhase) * 30.0 + 30.0);
  const long red = std::lround(std::sin(redPhase) * 30.0 * std::cos(redPhase / 3.0) + 30.0);
  return Background(static_cast<int>(red), static_cast<int>(green));
}

// Both scan lines of display row y.
void ExpectRow(const Frame& f, int x, int y, std::uint32_t colour) {
  ASSERT_EQ(f.active(x, 2 * y), colour) << "x " << x << " y " << y;
  ASSERT_EQ(f.active(x, 2 * y + 1), colour) << "x " << x << " y " << y;
}

class ScrollerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnterGraphics(machine);
    test::AlignAfterRetrace(machine);
  }
  EffectEnd Run() { return RunScroller(EffectsOn(machine), scroller, pulse, clock); }
  Machine machine;
  ScrollerState scroller;
  PulseState pulse = test::TitlePulse();
  test::SetClock clock;
};

TEST_F(ScrollerTest, FirstFrameShowsTheFirstColumnsAtTheRightEdge) {
  Recorder recorder(machine, &scroller, 3, true);
  EXPECT_EQ(Run(), EffectEnd::Quit);
  const FrameRecord& first = recorder.records[1];
  EXPECT_EQ(first.startAddress, 65138);  // (3602 - 80 * 50) mod 65536
  EXPECT_EQ(first.lineCompare, 399);     // offset 50: no bottom window
  const int code = first.order[2];
  const std::uint32_t bg = Background(56, 60);
  for (int i = 0; i < 4; ++i) {
    ExpectRow(*first.frame, 312 + i, 105, bg);
    for (int y = 106; y <= 199; ++y) {
      ExpectRow(*first.frame, 312 + i, y, ColourOf(PanelPixel(code, y - 104, i), bg));
    }
  }
}

TEST_F(ScrollerTest, FirstPanelFillsColumns0To315InThe79thFrame) {
  Recorder recorder(machine, &scroller, 80, true);
  Run();
  const FrameRecord& rec = recorder.records[79];
  const int v = (rec.lineCompare - 299) / 2;
  const int code = rec.order[2];
  // Background as swept in frame 79, from the phases the test follows.
  const std::uint32_t bg =
      ExpectedBackground(std::numbers::pi / 2 + 0.005 * 77, std::numbers::pi / 2 + 0.0025 * 77);
  for (int r = 20; r <= 95; ++r) {  // below the bands
    for (int x = 0; x < 316; ++x) {
      ExpectRow(*rec.frame, x, r + 54 + v, ColourOf(PanelPixel(code, r, x), bg));
    }
  }
}

// The whole run checked frame by frame against the picture the start address
// and split must give: display row y of the top window shows video-memory
// byte 320 (45 - v + y) + 8 + 4t + x, colour 0 from 64,000 on; the rows
// below the split show colour 0. Three passes, so every curve is covered.
TEST_F(ScrollerTest, EveryFrameShowsTheWindowTheCurvesGive) {
  const int frames = 3 * 721 + 40;
  Recorder recorder(machine, &scroller, frames + 1, false);
  double phi = -3 * std::numbers::pi / 4;
  // The colours of the sweep in frame k: the title's to begin with, then
  // computed each frame from the phases, which move on after it.
  std::uint32_t bg = Background(56, 60);
  double greenPhase = std::numbers::pi / 2, redPhase = std::numbers::pi / 2;
  int checkedFrames = 0;
  recorder.onFrame = [&](int k, const Frame& f) {
    if (k == 0) return;
    const int mode = (k - 1) / 721 % 3;
    const int t = (k - 1) % 721;
    const int v = ExpectedOffset(mode, phi);
    ASSERT_EQ(f.lineCompare, 2 * v + 299) << "frame " << k;
    ASSERT_EQ(f.startAddress, static_cast<std::uint16_t>(3602 + t - 80 * v)) << "frame " << k;
    for (int y = 24; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        std::uint8_t index = 0;
        if (y <= v + 149) {
          const int n = 320 * (45 - v + y) + 8 + 4 * t + x;
          index = n < 64000 ? machine.vga.videoMemory(static_cast<std::uint32_t>(n)) : 0;
        }
        ExpectRow(f, x, y, ColourOf(index, bg));
      }
    }
    ++checkedFrames;
    phi += 0.01;
    bg = ExpectedBackground(greenPhase, redPhase);  // what frame k computed for frame k + 1
    greenPhase += 0.005;
    redPhase += 0.0025;
  };
  Run();
  EXPECT_EQ(checkedFrames, frames);
}

TEST_F(ScrollerTest, PassEndsIn721stFrameWithNewOrderAndNextCurve) {
  Recorder recorder(machine, &scroller, 723, false);
  std::vector<std::uint8_t> columns721, columns722;
  std::vector<std::int16_t> modes(724, -1);
  auto columnBytes = [&](int from) {
    std::vector<std::uint8_t> bytes;
    for (int c = from; c < from + 4; ++c) {
      for (int row = 102; row <= 199; ++row) bytes.push_back(machine.vga.videoMemory(row * 320 + c));
    }
    return bytes;
  };
  auto panelBytes = [](int code, int from) {
    std::vector<std::uint8_t> bytes;
    for (int c = from; c < from + 4; ++c) {
      for (int r = 2; r <= 99; ++r) bytes.push_back(PanelPixel(code, r, c));
    }
    return bytes;
  };
  recorder.onFrame = [&](int k, const Frame&) {
    modes[static_cast<std::size_t>(k)] = scroller.MotionMode;
    if (k == 721) columns721 = columnBytes(0);
    if (k == 722) columns722 = columnBytes(4);
  };
  Run();
  const auto& r = recorder.records;
  EXPECT_EQ(r[721].startAddress, static_cast<std::uint16_t>(4322 + 80 * 13));
  EXPECT_EQ((r[721].lineCompare - 299) / 2, -13);
  EXPECT_EQ(r[722].startAddress, static_cast<std::uint16_t>(3602 + 80 * 49));
  EXPECT_EQ((r[722].lineCompare - 299) / 2, -49);
  EXPECT_EQ(modes[720], 0);
  EXPECT_EQ(modes[721], 1);
  EXPECT_EQ(clock.reads, 2);  // shuffled at the start and at the pass end
  const int newFirst = r[721].order[2];
  EXPECT_EQ(columns721, panelBytes(newFirst, 0));
  EXPECT_EQ(columns722, panelBytes(newFirst, 4));
}

TEST(VerticalOffset, CurvesStayInTheirRanges) {
  struct Case {
    std::int16_t mode;
    int low, high;
  };
  for (const Case c : {Case{0, -50, 50}, Case{1, -50, 50}, Case{2, -45, 45}}) {
    int seenLow = 1000, seenHigh = -1000;
    for (int i = 0; i < 100000; ++i) {
      const int v = VerticalOffsetFor(c.mode, -3 * std::numbers::pi / 4 + 0.01 * i);
      seenLow = std::min(seenLow, v);
      seenHigh = std::max(seenHigh, v);
    }
    EXPECT_EQ(seenLow, c.low) << c.mode;
    EXPECT_EQ(seenHigh, c.high) << c.mode;
  }
  EXPECT_EQ(VerticalOffsetFor(0, -3 * std::numbers::pi / 4), 50);
  EXPECT_EQ(VerticalOffsetFor(2, 0.0), 45);
}

TEST_F(ScrollerTest, BlankSlotClearsColumnsWithoutReadingTheOrder) {
  Recorder recorder(machine, &scroller, 721, false);
  recorder.onFrame = [&](int k, const Frame&) {
    // Slot 10 is drawn in frames 641..720; spoil the table before them.
    if (k == 640) scroller.PanelOrder.fill(3);
  };
  Run();
  EXPECT_EQ(scroller.CurrentSlot, 2);  // back to slot 2 after the blank slot
  for (int c = 0; c < 320; ++c) {
    for (int row = 102; row <= 199; ++row) {
      ASSERT_EQ(machine.vga.videoMemory(row * 320 + c), 0) << c << "," << row;
    }
  }
}

TEST_F(ScrollerTest, EscIsSeenOnlyAtTheEndOfAFrame) {
  struct Case {
    std::vector<KeyEvent> events;
    bool ends;
  };
  constexpr KeyEvent kSpace{Key::Space, true};
  const Case cases[] = {
      {{test::kEscDown}, true},
      {{test::kEscDown, test::kEscUp}, false},  // released before the test
      {{test::kEscDown, kSpace}, false},        // another key after it hides it
      {{kSpace, test::kEscDown}, true},
  };
  for (const Case& c : cases) {
    Machine m;
    test::EnterGraphics(m);
    test::AlignAfterRetrace(m);
    ScrollerState s;
    PulseState p = test::TitlePulse();
    Recorder recorder(m, &s, 30, false);
    recorder.keys[10] = c.events;
    const EffectEnd end = RunScroller(EffectsOn(m), s, p, clock);
    if (c.ends) {
      EXPECT_EQ(end, EffectEnd::Esc);
      // The frame after the key was sent ran to its end: 11 frames, 44 columns.
      EXPECT_EQ(s.ScrollAddress, 3602 + 11);
      EXPECT_EQ(s.NextColumn, 44);
      EXPECT_EQ(m.vga.videoMemory(199 * 320 + 43), PanelPixel(s.PanelOrder[2], 99, 43));
    } else {
      EXPECT_EQ(end, EffectEnd::Quit);
    }
  }
}

}  // namespace
}  // namespace td
