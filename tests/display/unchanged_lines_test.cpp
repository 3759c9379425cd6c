// Lines that repeat what their frame row holds are not drawn again. Every
// case runs one program on two cards, one skipping unchanged lines and one
// drawing them all, and compares every frame's pixels and changed rows; a
// program changes in one way at one frame, and the skipping card must draw
// what that change shows, in that frame and the ones after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "display/display_ops.h"
#include "frame_capture.h"
#include "vga/vga.h"

namespace td {
namespace {

using vga_timing::kDotsPerLine;

// Runs the beam on to the start of `line` (this frame or the next).
void WaitForLine(Vga& vga, std::uint32_t line) {
  while (vga.beamLine() != line) vga.advance(20);
}

// One frame of a program like the title screen's: the retrace wait, then a
// sweep of DAC entries 0 and 1 that runs into the picture and leaves them
// as it found them, a video write that changes nothing, and a wait for line
// 300. `frame` is the frame's number in the program; `change` may alter any
// step of the frame it is given, and at End act behind the beam.
struct Step {
  enum Kind { SweepStep, VideoWrite, End };
};
using Change = std::function<bool(Vga&, int frame, int kind, int index)>;

void ProgramFrame(Vga& vga, int frame, const Change& change) {
  WaitVerticalRetrace(vga);
  for (int s = 0; s < 96; ++s) {
    if (change && change(vga, frame, Step::SweepStep, s)) continue;
    const auto blue = static_cast<std::uint8_t>(s < 48 ? s : 95 - s);
    SetDacColor(vga, 1, 20, 30, blue);
    SetDacColor(vga, 0, 20, 30, blue);
  }
  if (!(change && change(vga, frame, Step::VideoWrite, 0))) vga.writeVideo(320 * 150 + 7, 9);
  // The frame's work a whole number of reads long, so that every retrace
  // wait ends at the same dot.
  vga.advance(20 - vga.profile().videoWriteDots);
  WaitForLine(vga, 300);
  if (change) change(vga, frame, Step::End, 0);
}

struct ProgramRun {
  test::FrameCapture capture;
};

void RunProgram(ProgramRun& run, bool skip, int frames, const Change& change) {
  Vga vga;
  vga.setSkipUnchangedLines(skip);
  test::StartWithDistinctPalette(vga, run.capture);
  std::mt19937 gen(7);
  for (std::uint32_t i = 0; i < 64000; ++i) {
    vga.writeVideo(static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(gen() % 200 + 2));
  }
  for (int f = 0; f < frames; ++f) ProgramFrame(vga, f, change);
  test::RunToNextFrame(vga, run.capture);
}

// The drawing card's changed rows say which rows differ from the frame
// before; the skipping card's pixels and flags are the drawing card's.
void ExpectSameFrames(const ProgramRun& kept, const ProgramRun& drawn) {
  ASSERT_EQ(kept.capture.frames.size(), drawn.capture.frames.size());
  for (std::size_t i = 0; i < drawn.capture.frames.size(); ++i) {
    const Frame& d = *drawn.capture.frames[i];
    const Frame& k = *kept.capture.frames[i];
    ASSERT_EQ(k.pixels, d.pixels) << "frame " << d.number;
    ASSERT_EQ(k.changedRows, d.changedRows) << "frame " << d.number;
    if (i == 0) continue;
    const Frame& before = *drawn.capture.frames[i - 1];
    for (int y = 0; y < d.height; ++y) {
      const auto row = [&](const Frame& f) {
        return std::vector<std::uint32_t>(f.pixels.begin() + y * f.width,
                                          f.pixels.begin() + (y + 1) * f.width);
      };
      ASSERT_EQ(d.changedRows[static_cast<std::size_t>(y)] != 0, row(d) != row(before))
          << "frame " << d.number << " row " << y;
    }
  }
}

struct ChangeCase {
  std::string name;
  Change change;  // applied at frame 12 of 16
};

std::ostream& operator<<(std::ostream& os, const ChangeCase& c) { return os << c.name; }

constexpr int kChangedFrame = 12;

// A change at kChangedFrame only.
Change At(std::function<bool(Vga&, int kind, int index)> f) {
  return [f](Vga& vga, int frame, int kind, int index) {
    return frame == kChangedFrame && f(vga, kind, index);
  };
}

const ChangeCase kChanges[] = {
    {"NoChange", nullptr},
    {"SweepValue", At([](Vga& vga, int kind, int i) {
       if (kind != Step::SweepStep || i != 60) return false;
       SetDacColor(vga, 1, 21, 30, 0);
       SetDacColor(vga, 0, 21, 30, 0);
       return true;
     })},
    {"FirstSweepStepMissing", At([](Vga& vga, int kind, int i) {
       if (kind != Step::SweepStep || i != 0) return false;
       vga.advance(8 * vga.profile().portWriteDots);
       return true;
     })},
    // The sweep's last step does not come: entries 0 and 1 stay one step
    // above what the rows below the sweep were drawn with, and the border
    // of every one of them shows it.
    {"LastSweepStepMissing", At([](Vga& vga, int kind, int i) {
       if (kind != Step::SweepStep || i != 95) return false;
       vga.advance(8 * vga.profile().portWriteDots);
       return true;
     })},
    {"SweepStepLate", At([](Vga& vga, int kind, int i) {
       if (kind == Step::SweepStep && i == 70) vga.advance(2);
       return false;
     })},
    {"ExtraWriteAtTheEnd", At([](Vga& vga, int kind, int) {
       if (kind == Step::End) {
         WaitForLine(vga, 380);
         SetDacColor(vga, 0, 63, 0, 0);
       }
       return false;
     })},
    {"VideoWriteChangesAByte", At([](Vga& vga, int kind, int) {
       if (kind != Step::VideoWrite) return false;
       vga.writeVideo(320 * 150 + 7, 200);
       return true;
     })},
    // A byte of pixel row 100 changed at line 300, where the beam has passed
    // it: this frame does not show it, the next ones do.
    {"VideoWriteBehindTheBeam", At([](Vga& vga, int kind, int) {
       if (kind == Step::End) vga.writeVideo(320 * 100 + 5, 1);
       return false;
     })},
    {"SplitLine", At([](Vga& vga, int kind, int) {
       if (kind == Step::VideoWrite) SetSplitLine(vga, 250);
       return false;
     })},
    {"StartAddress", At([](Vga& vga, int kind, int) {
       if (kind == Step::VideoWrite) SetStartAddress(vga, 640);
       return false;
     })},
    // From the change on, the sweep writes colours without their index:
    // the DAC's write index goes on from where the frame before left it,
    // so the same writes reach other entries every frame.
    {"DacIndexNotSet", [](Vga& vga, int frame, int kind, int) {
       if (frame < kChangedFrame) return false;
       if (kind != Step::SweepStep) return false;
       vga.advance(vga.profile().portWriteDots);
       for (int c = 0; c < 3; ++c) vga.out(vga_port::kDacData, 40);
       return true;
     }},
    // The sweep begins in the lines after the retrace, before the frame's
    // end: the first write that does not come is due there, in the next
    // frame's top border, and no other write comes until the picture.
    {"SweepEndsInTheTopBorder", At([](Vga& vga, int kind, int i) {
       if (kind != Step::SweepStep || i < 20) return false;
       vga.advance(8 * vga.profile().portWriteDots);
       return true;
     })},
};

class UnchangedLinesTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(UnchangedLinesTest, SkippingCardDrawsTheDrawnFrames) {
  ProgramRun kept, drawn;
  RunProgram(kept, true, 16, GetParam().change);
  RunProgram(drawn, false, 16, GetParam().change);
  ExpectSameFrames(kept, drawn);
}

INSTANTIATE_TEST_SUITE_P(Changes, UnchangedLinesTest, ::testing::ValuesIn(kChanges),
                         [](const auto& param) { return param.param.name; });

// Many changes of every kind, at random frames and steps.
TEST(UnchangedLines, RandomChangesKeepEveryFrameExact) {
  std::mt19937 gen(2026);
  std::vector<int> kindOf(400), stepOf(400);
  for (int f = 0; f < 400; ++f) {
    kindOf[f] = gen() % 4 == 0 ? static_cast<int>(gen() % 5) : -1;
    stepOf[f] = static_cast<int>(gen() % 96);
  }
  const Change change = [&](Vga& vga, int frame, int kind, int index) {
    switch (kindOf[static_cast<std::size_t>(frame)]) {
      case 0:  // a sweep step with another colour
        if (kind != Step::SweepStep || index != stepOf[frame]) return false;
        SetDacColor(vga, 1, 5, 5, 5);
        SetDacColor(vga, 0, 5, 5, 5);
        return true;
      case 1:  // a sweep step late by a dot or two
        if (kind == Step::SweepStep && index == stepOf[frame]) vga.advance(1 + index % 2);
        return false;
      case 2:  // a sweep step left out
        return kind == Step::SweepStep && index == stepOf[frame];
      case 3:  // a byte of the picture changed behind the beam
        if (kind == Step::End) vga.writeVideo(static_cast<std::uint16_t>(320 * stepOf[frame]), 3);
        return false;
      case 4:  // a byte of the picture changed
        if (kind == Step::VideoWrite) vga.writeVideo(static_cast<std::uint16_t>(320 * index), 1);
        return false;
      default:
        return false;
    }
  };
  ProgramRun kept, drawn;
  RunProgram(kept, true, 400, change);
  RunProgram(drawn, false, 400, change);
  ExpectSameFrames(kept, drawn);
}

// A sink that looks at some frames only: a frame it skipped is not drawn,
// and the lines of the one after it that changed meanwhile are drawn anew.
TEST(UnchangedLines, FramesNotLookedAtLeaveNoStaleLine) {
  struct Sometimes final : FrameSink {
    void frameDone(const Frame& frame) override {
      if (frame.number % 7 != 3) frames.push_back(frame);
    }
    bool wantsPixels(std::uint64_t next) override { return next % 7 != 3; }
    std::vector<Frame> frames;
  };
  std::vector<Frame> seen[2];
  for (int keep = 0; keep < 2; ++keep) {
    Vga vga;
    vga.setSkipUnchangedLines(keep == 1);
    Sometimes sink;
    vga.setFrameSink(&sink);
    vga.enterMode13h();
    test::LoadDistinctPalette(vga);
    for (int f = 0; f < 70; ++f) {
      ProgramFrame(vga, f, [](Vga& v, int frame, int kind, int) {
        if (kind == Step::VideoWrite && frame % 5 == 2) {
          v.writeVideo(static_cast<std::uint16_t>(320 * 150 + frame), 77);
        }
        return false;
      });
    }
    seen[keep] = sink.frames;
  }
  ASSERT_EQ(seen[0].size(), seen[1].size());
  for (std::size_t i = 0; i < seen[0].size(); ++i) {
    EXPECT_EQ(seen[1][i].pixels, seen[0][i].pixels) << "frame " << seen[0][i].number;
  }
}

}  // namespace
}  // namespace td
