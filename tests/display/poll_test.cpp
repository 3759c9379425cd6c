// Polling a port through the card's shortcut against the plain loop of
// reads that defines it: same value, same beam, same time spent, the same
// frames handed to the sink at the same moments.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "display/display_ops.h"
#include "frame_capture.h"
#include "machine/machine.h"
#include "vga/vga.h"

namespace td {
namespace {

constexpr std::uint8_t kRetrace = kVerticalRetraceBit;
constexpr std::uint8_t kDisabled = kDisplayDisabledBit;

// Two cards in the same state: one polled through its shortcut, the other
// through the loop of Bus::pollUntil.
struct Pair {
  Pair() {
    test::StartWithDistinctPalette(fast, fastLog);
    test::StartWithDistinctPalette(loop, loopLog);
    for (Vga* v : {&fast, &loop}) {
      std::mt19937 gen(99);
      for (std::uint32_t i = 0; i < 65536; i += 7) {
        v->writeVideo(static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(gen()));
      }
    }
  }
  void advanceBoth(std::uint32_t dots) {
    fast.advance(dots);
    loop.advance(dots);
  }
  // Moves both to (line, dot) of the frame after the current position.
  void moveTo(std::uint32_t line, std::uint32_t dot) {
    test::MoveBeamTo(fast, line, dot);
    test::MoveBeamTo(loop, line, dot);
  }
  void expectSame(std::uint8_t fastValue, std::uint8_t loopValue) const {
    EXPECT_EQ(fastValue, loopValue);
    EXPECT_EQ(fast.elapsedDots(), loop.elapsedDots());
    EXPECT_EQ(fast.beamLine(), loop.beamLine());
    EXPECT_EQ(fast.beamDot(), loop.beamDot());
    EXPECT_EQ(fast.framesEmitted(), loop.framesEmitted());
    EXPECT_TRUE(fastLog.calls == loopLog.calls);
  }

  Vga fast;
  Vga loop;
  test::CallLog fastLog{fast};
  test::CallLog loopLog{loop};
};

struct PollCase {
  const char* what;
  std::uint32_t line, dot;  // where the poll starts
  std::uint8_t mask, want;
  std::uint32_t endLine, endDot;
  std::uint64_t frames;  // frames handed to the sink on the way
};

void PrintTo(const PollCase& c, std::ostream* os) { *os << c.what; }

class PollTable : public ::testing::TestWithParam<PollCase> {};

// The reads come every 20 dots from the start, so the one that matches lies
// on the start's 20-dot grid; frame events on the way are passed in order.
TEST_P(PollTable, EndsOnTheReadThatSeesTheChangeLikeTheLoop) {
  const PollCase c = GetParam();
  SCOPED_TRACE(c.what);
  Pair p;
  p.moveTo(c.line, c.dot);
  const std::uint64_t frames = p.fast.framesEmitted();
  const std::uint8_t fastValue = p.fast.pollUntil(vga_port::kInputStatus1, c.mask, c.want);
  const std::uint8_t loopValue = p.loop.bus::Bus::pollUntil(vga_port::kInputStatus1, c.mask, c.want);
  EXPECT_EQ(fastValue & c.mask, c.want);
  EXPECT_EQ(p.fast.beamLine(), c.endLine);
  EXPECT_EQ(p.fast.beamDot(), c.endDot);
  EXPECT_EQ(p.fast.framesEmitted() - frames, c.frames);
  p.expectSame(fastValue, loopValue);
}

INSTANTIATE_TEST_SUITE_P(
    Vga, PollTable,
    ::testing::Values(
        PollCase{"retrace begins on the first read", 411, 790, kRetrace, kRetrace, 412, 10, 0},
        PollCase{"already in the retrace: one read", 412, 0, kRetrace, kRetrace, 412, 20, 0},
        PollCase{"first read past the retrace: a whole frame", 413, 790, kRetrace, kRetrace, 412, 10,
                 1},
        PollCase{"mid-frame to the retrace", 100, 3, kRetrace, kRetrace, 412, 3, 1},
        PollCase{"end of the retrace", 412, 5, kRetrace, 0, 414, 5, 0},
        PollCase{"right border of a visible line", 100, 5, kDisabled, kDisabled, 100, 665, 0},
        PollCase{"active part of the next line", 100, 700, kDisabled, 0, 101, 20, 0},
        PollCase{"blank start, retrace end and frame end on the way to line 0", 405, 790, kDisabled,
                 0, 0, 10, 1},
        PollCase{"both bits: retrace, display disabled", 0, 0, kRetrace | kDisabled,
                 kRetrace | kDisabled, 412, 0, 1},
        PollCase{"both bits: active display", 413, 799, kRetrace | kDisabled, 0, 0, 19, 0}));

// Thousands of polls from everywhere in the frame, with bus traffic of
// other costs in between, in lockstep with the loop.
TEST(Poll, MatchesTheLoopFromAnyBeamPosition) {
  struct Condition {
    std::uint8_t mask, want;
  };
  constexpr Condition kConditions[] = {
      {kRetrace, kRetrace}, {kRetrace, 0}, {kDisabled, kDisabled}, {kDisabled, 0},
      {kRetrace | kDisabled, kRetrace | kDisabled}, {0, 0}, {0xFF, kDisabled}};
  Pair p;
  std::mt19937 gen(7);
  for (int i = 0; i < 3000; ++i) {
    const Condition c = kConditions[gen() % std::size(kConditions)];
    const std::uint8_t fastValue = p.fast.pollUntil(vga_port::kInputStatus1, c.mask, c.want);
    const std::uint8_t loopValue = p.loop.bus::Bus::pollUntil(vga_port::kInputStatus1, c.mask, c.want);
    p.expectSame(fastValue, loopValue);
    if (::testing::Test::HasFailure()) FAIL() << "poll " << i;
    // A palette write (catch-up rendering, a different picture) and an odd
    // amount of beam time, so the polls start off the 20-dot grid too.
    const auto entry = static_cast<std::uint8_t>(gen());
    for (Vga* v : {&p.fast, &p.loop}) SetDacColor(*v, entry, 63, 0, 63);
    p.advanceBoth(static_cast<std::uint32_t>(gen() % (2 * vga_timing::kDotsPerLine)));
  }
  EXPECT_GT(p.fast.framesEmitted(), 100u);
}

// Other ports are polled by reading them: an empty port reads 0xFF.
TEST(Poll, OtherVgaPortsAreRead) {
  Vga vga;
  vga.enterMode13h();
  EXPECT_EQ(vga.pollUntil(0x3C0, 0xFF, 0xFF), 0xFF);
  EXPECT_EQ(vga.elapsedDots(), vga.profile().portReadDots);
}

// The machine polls the keyboard port by reading it, so a key that the
// sink sends at a frame end is seen by the next read, and the retrace wait
// in between lands where the loop of reads lands.
TEST(Poll, MachineSeesAKeySentAtAFrameEnd) {
  struct SendEsc final : FrameSink {
    explicit SendEsc(Machine& m) : machine(m) {}
    void frameDone(const Frame& frame) override {
      if (frame.number == 2) machine.keyboard.keyEvent({Key::Escape, true});
    }
    Machine& machine;
  };
  Machine fast;
  Machine loop;
  SendEsc fastSink(fast);
  SendEsc loopSink(loop);
  fast.vga.setFrameSink(&fastSink);
  loop.vga.setFrameSink(&loopSink);
  for (Machine* m : {&fast, &loop}) m->vga.enterMode13h();

  WaitVerticalRetrace(fast);
  loop.bus::Bus::pollUntil(vga_port::kInputStatus1, kRetrace, kRetrace);
  EXPECT_EQ(fast.vga.elapsedDots(), loop.vga.elapsedDots());

  EXPECT_EQ(fast.pollUntil(kKeyboardDataPort, 0xFF, kScanEsc), kScanEsc);
  EXPECT_EQ(loop.bus::Bus::pollUntil(kKeyboardDataPort, 0xFF, kScanEsc), kScanEsc);
  EXPECT_EQ(fast.vga.framesEmitted(), 3u);
  EXPECT_EQ(fast.vga.elapsedDots(), loop.vga.elapsedDots());
  EXPECT_EQ(fast.vga.beamLine(), vga_timing::kBlankStartLine);
}

}  // namespace
}  // namespace td
