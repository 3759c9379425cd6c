// A DAC write draws what the beam has passed only where that can show the
// entry written. A card that draws everything passed before each DAC write
// (a CRTC write of an unused register's own value does that) shows the same
// frames and changed rows, wherever the writes land: in the picture, the
// borders, the blanking, the retrace. Port writes cost nothing here, so that
// both cards write at the same beam positions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "display/display_ops.h"
#include "frame_capture.h"
#include "vga/vga.h"

namespace td {
namespace {

constexpr bus::MachineProfile kFreePortWrites{.portWriteDots = 0};

// What a program does next on the card: write one DAC entry, or anything else.
struct Card {
  Vga& vga;
  bool eager;
  void setEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    if (eager) {
      vga.out(CrtcIndexPort, crtc::kOffset);
      vga.out(vga_port::kCrtcData, vga.crtcRegister(crtc::kOffset));
    }
    SetDacColor(vga, index, red, green, blue);
  }
};

using Program = std::function<void(Card&, std::mt19937& gen)>;

struct ProgramCase {
  std::string name;
  Program step;  // run until four frames are out
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

// `step` by value: each run starts it afresh.
std::vector<std::unique_ptr<Frame>> RunCard(bool eager, bool vector, bool skip, Program step) {
  Vga vga(kFreePortWrites);
  vga.setVectorCompose(vector);
  vga.setSkipUnchangedLines(skip);
  test::FrameCapture capture;
  test::StartWithDistinctPalette(vga, capture);
  std::mt19937 fill(8);
  for (std::uint32_t i = 0; i < 65536; ++i) {
    vga.writeVideo(static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(fill()));
  }
  Card card{vga, eager};
  std::mt19937 gen(21);
  while (capture.frames.size() < 5) step(card, gen);
  return std::move(capture.frames);
}

// Entries 1 and 0 in turn, `gap` dots apart, as the background sweep
// writes them, from wherever the frame stands.
Program Sweep(std::uint32_t gap) {
  return [gap, blue = 0](Card& c, std::mt19937&) mutable {
    blue = (blue + 1) & 63;
    c.setEntry(1, 56, 60, static_cast<std::uint8_t>(blue));
    c.vga.advance(gap);
    c.setEntry(0, 56, 60, static_cast<std::uint8_t>(blue));
    c.vga.advance(gap);
  };
}

const ProgramCase kPrograms[] = {
    {"SweepEvery240Dots", Sweep(240)},
    {"SweepEvery7Dots", Sweep(7)},
    {"SweepEvery1999Dots", Sweep(1999)},
    // Any entry, any gap: most land in the picture, some in the border.
    {"RandomEntries", [](Card& c, std::mt19937& gen) {
       const auto index = static_cast<std::uint8_t>(gen() % 4 == 0 ? 0 : gen());
       c.setEntry(index, static_cast<std::uint8_t>(gen()), 7, static_cast<std::uint8_t>(gen()));
       c.vga.advance(static_cast<std::uint32_t>(gen() % 1200));
     }},
    // An entry written again with its own colour draws nothing first.
    {"SameColourAgain", [](Card& c, std::mt19937& gen) {
       const auto index = static_cast<std::uint8_t>(gen() % 3);
       const Rgb6 now = c.vga.dacEntry(index);
       if (gen() % 3 == 0) {
         c.setEntry(index, static_cast<std::uint8_t>(gen() & 63), now.g, now.b);
       } else {
         c.setEntry(index, now.r, now.g, now.b);
       }
       c.vga.advance(static_cast<std::uint32_t>(gen() % 500));
     }},
    // Video writes and start addresses between the DAC writes.
    {"AmongOtherWrites", [](Card& c, std::mt19937& gen) {
       switch (gen() % 4) {
         case 0:
           c.vga.writeVideo(static_cast<std::uint16_t>(gen()), static_cast<std::uint8_t>(gen()));
           break;
         case 1:
           SetStartAddress(c.vga, static_cast<std::uint16_t>(gen() % 16000));
           break;
         default:
           c.setEntry(static_cast<std::uint8_t>(gen() % 2), static_cast<std::uint8_t>(gen()), 3, 9);
       }
       c.vga.advance(static_cast<std::uint32_t>(gen() % 300));
     }},
};

class DacDrawingTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(DacDrawingTest, SameFramesAsDrawingBeforeEveryDacWrite) {
  for (const bool vector : {true, false}) {
    if (vector && !VectorComposeSupported()) continue;
    for (const bool skip : {true, false}) {
      const auto lazy = RunCard(false, vector, skip, GetParam().step);
      const auto eager = RunCard(true, vector, skip, GetParam().step);
      ASSERT_EQ(lazy.size(), eager.size());
      for (std::size_t i = 0; i < lazy.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "frame " << i << " vector " << vector << " skip " << skip);
        ASSERT_EQ(lazy[i]->pixels, eager[i]->pixels);
        ASSERT_EQ(lazy[i]->changedRows, eager[i]->changedRows);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, DacDrawingTest, ::testing::ValuesIn(kPrograms),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace td
