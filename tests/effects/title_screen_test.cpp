#include "effects/title_screen.h"

#include <gtest/gtest.h>

#include "assets/pictures.h"
#include "effects_harness.h"

namespace td {
namespace {

using test::kEscDown;
using test::kEscUp;
using test::Recorder;

// The picture copy ends in frame 2; the first sweep follows frame 2's
// retrace, so keys sent with frame j meet the key test after sweep j - 1.
constexpr KeyEvent kA{Key::A, true};

struct KeyCase {
  const char* name;
  bool escHeldAtStart;
  std::map<int, std::vector<KeyEvent>> keys;
  EffectEnd end;
  int framesWhenDone;  // frames finished when the title screen returned
};

TEST(ShowTitleScreen, EndsOnceEscIsPressedAndThenReleased) {
  const KeyCase cases[] = {
      {"press then release", false, {{2, {kEscDown}}, {3, {kEscUp}}}, EffectEnd::Esc, 4},
      {"held at the start", true, {{6, {kEscUp}}}, EffectEnd::Esc, 7},
      {"pressed and released within one frame", false, {{3, {kEscDown, kEscUp}}}, EffectEnd::Quit, 20},
      {"another key after Esc within one frame", false, {{3, {kEscDown, kA}}}, EffectEnd::Quit, 20},
      {"another key while Esc is held", false, {{3, {kEscDown}}, {5, {kA}}}, EffectEnd::Esc, 6},
  };
  for (const KeyCase& c : cases) {
    Machine machine;
    test::EnterGraphics(machine);
    if (c.escHeldAtStart) machine.keyboard.keyEvent(kEscDown);
    Recorder recorder(machine, nullptr, 20, false);
    recorder.keys = c.keys;
    PulseState pulse;
    EXPECT_EQ(ShowTitleScreen(EffectsOn(machine), pulse), c.end) << c.name;
    EXPECT_EQ(static_cast<int>(recorder.records.size()), c.framesWhenDone) << c.name;
  }
}

TEST(ShowTitleScreen, DropsKeystrokesUpToTheEscPressAndKeepsLaterOnes) {
  Machine machine;
  test::EnterGraphics(machine);
  machine.keyboard.keyEvent({Key::S, true});  // typed before the title
  Recorder recorder(machine, nullptr, 20, false);
  recorder.keys[2] = {{Key::X, true}, {Key::X, false}};
  recorder.keys[4] = {kEscDown};
  recorder.keys[6] = {{Key::Y, true}};  // while Esc is held: ends the wait too
  PulseState pulse;
  EXPECT_EQ(ShowTitleScreen(EffectsOn(machine), pulse), EffectEnd::Esc);
  ASSERT_EQ(machine.keyboard.keystrokesWaiting(), 1);
  EXPECT_EQ(machine.keyboard.readKeystroke().character, 'y');
}

TEST(ShowTitleScreen, PulsesOnlyEntries0And1InStandingBands) {
  Machine machine;
  test::EnterGraphics(machine);
  Recorder recorder(machine, nullptr, 8, true);
  PulseState pulse;
  EXPECT_EQ(ShowTitleScreen(EffectsOn(machine), pulse), EffectEnd::Quit);
  EXPECT_EQ(pulse.PulseGreen, 60);
  EXPECT_EQ(pulse.PulseRed, 56);
  EXPECT_DOUBLE_EQ(pulse.GreenPhase, std::numbers::pi / 2);
  EXPECT_EQ(machine.vga.dacEntry(0), (Rgb6{56, 60, 0}));
  EXPECT_EQ(machine.vga.dacEntry(1), (Rgb6{56, 60, 0}));
  for (int i = 2; i < 256; ++i) EXPECT_EQ(machine.vga.dacEntry(i), BasePalette[static_cast<std::size_t>(i)]);

  const Frame& f = *recorder.records[5].frame;
  const std::uint32_t yellow = DacToRgb({56, 60, 0});
  int firstYellowRow = -1;
  for (int s = 0; s < 400; ++s) {
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t index = TitlePicture[static_cast<std::size_t>((s / 2) * 320 + x)];
      const std::uint32_t colour = f.active(x, s);
      if (index >= 2) {
        ASSERT_EQ(colour, DacToRgb(BasePalette[index])) << x << "," << s;
      } else {
        ASSERT_EQ(colour & 0xFFFF00u, yellow) << x << "," << s;  // red 56, green 60
        if (colour != yellow && s > firstYellowRow) {
          ASSERT_EQ(firstYellowRow, -1) << s;  // no band below the plain colour
        }
      }
    }
    if (firstYellowRow < 0 && f.active(0, s) == yellow) firstYellowRow = s;
  }
  // Near-white at the top, fading to yellow within the first twenty rows.
  EXPECT_GE(f.active(0, 0) & 0xFF, 0xE0u);
  EXPECT_GT(firstYellowRow, 20);
  EXPECT_LE(firstYellowRow, 2 * 24);
  // The bands stand still from frame to frame.
  const Frame& next = *recorder.records[6].frame;
  for (std::size_t i = 0; i < f.pixels.size(); ++i) {
    ASSERT_EQ(next.pixels[i], f.pixels[i]) << "row " << i / Frame::kWidth << " column " << i % Frame::kWidth;
  }
}

}  // namespace
}  // namespace td
