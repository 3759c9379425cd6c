// The dialogue on the emulated text screen, as the window shows it to a
// program started without a terminal: the console tests' tables typed on
// the emulated keyboard, one key event a frame, and the text memory
// compared with the bytes the console tests expect, as a screen shows them.
#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "app/devices.h"
#include "app/main_sequence.h"
#include "app/mix_rate.h"
#include "dialogue_cases.h"
#include "fakes.h"
#include "fixtures/dialogue_text.h"
#include "fixtures/text_screen.h"
#include "host/window/text_screen_console.h"
#include "machine/machine.h"
#include "machine/text_bios.h"

namespace td {
namespace {

using test::CallLog;
using window::TextScreenConsole;
using test::LogPlayer;
using test::ScriptConsole;

// The key that types `c` on a US keyboard, with Shift when it needs it.
KeyEvent KeyFor(char c, bool pressed) {
  KeyEvent e;
  e.pressed = pressed;
  if (c >= 'a' && c <= 'z') {
    e.key = static_cast<Key>(static_cast<int>(Key::A) + (c - 'a'));
  } else if (c >= 'A' && c <= 'Z') {
    e.key = static_cast<Key>(static_cast<int>(Key::A) + (c - 'A'));
    e.modifiers.shift = true;
  } else if (c >= '1' && c <= '9') {
    e.key = static_cast<Key>(static_cast<int>(Key::Digit1) + (c - '1'));
  } else {
    switch (c) {
      case '0': e.key = Key::Digit0; break;
      case ' ': e.key = Key::Space; break;
      case '\r':
      case '\n': e.key = Key::Enter; break;
      case '\x1b': e.key = Key::Escape; break;
      case '\t': e.key = Key::Tab; break;
      case '\b': e.key = Key::Backspace; break;
      case '-': e.key = Key::Minus; break;
      case '+': e.key = Key::Equals, e.modifiers.shift = true; break;
      case '$': e.key = Key::Digit4, e.modifiers.shift = true; break;
      default: ADD_FAILURE() << "no key for " << int(c);
    }
  }
  return e;
}

// The window's part: one key event handed to the keyboard each frame.
class TypingSink final : public FrameSink {
 public:
  explicit TypingSink(Machine& machine) : machine_(machine) {}
  void type(const std::string& text) {
    for (const char c : text) {
      events.push_back(KeyFor(c, true));
      events.push_back(KeyFor(c, false));
    }
  }
  void frameDone(const Frame&) override {
    ++frames;
    if (closeAt != 0 && frames >= closeAt) machine_.requestQuit();
    if (events.empty()) return;
    machine_.keyboard.keyEvent(events.front());
    events.pop_front();
  }
  // Presses not yet typed, and keystrokes typed and not yet read.
  std::size_t keysLeft() const {
    std::size_t n = static_cast<std::size_t>(machine_.keyboard.keystrokesWaiting());
    for (const KeyEvent& e : events) n += e.pressed ? 1 : 0;
    return n;
  }
  std::size_t enterPressesLeft() const {
    std::size_t n = 0;
    for (const KeyEvent& e : events) n += e.pressed && e.key == Key::Enter ? 1 : 0;
    return n;
  }

  std::deque<KeyEvent> events;
  int frames = 0;
  int closeAt = 0;  // the window closed at this frame

 private:
  Machine& machine_;
};

// What a screen shows of the bytes of a dialogue: a line for each line
// feed, carriage returns only at line ends (the dialogue's texts fit on
// the screen). The cursor after the last byte.
struct ShownText {
  std::vector<std::string> rows;
  bios::CursorPosition cursor;
};

ShownText AsShown(const std::string& bytes) {
  ShownText shown;
  std::string row;
  for (const char c : bytes) {
    if (c == '\n') {
      shown.rows.push_back(row);
      row.clear();
    } else if (c != '\r') {
      row.push_back(c);
    }
  }
  const std::size_t lastCr = bytes.find_last_of("\r\n");
  const bool crLast = lastCr != std::string::npos && bytes[lastCr] == '\r';
  shown.cursor = {static_cast<int>(shown.rows.size()), crLast ? static_cast<int>(bytes.size() - lastCr - 1)
                                                              : static_cast<int>(row.size())};
  shown.rows.push_back(row);
  for (std::string& r : shown.rows) r.erase(r.find_last_not_of(' ') + 1);
  shown.rows.resize(bios::kTextRows);
  return shown;
}

class TextScreen : public ::testing::Test {
 protected:
  TextScreen() : sink(machine), console(machine, breaks) {
    machine.vga.enterTextMode();
    machine.vga.setFrameSink(&sink);
  }
  void expectShown(const std::string& bytes) {
    const ShownText shown = AsShown(bytes);
    EXPECT_EQ(test::TextScreenRows(machine.vga), shown.rows);
    EXPECT_EQ(bios::ReadCursor(machine), shown.cursor);
  }

  test::TestBreak breaks;
  Machine machine;
  TypingSink sink;
  TextScreenConsole console;
};

class MenuOnScreen : public TextScreen, public ::testing::WithParamInterface<test::MenuCase> {};

TEST_P(MenuOnScreen, ShowsTheConsoleTestsBytesAndTakesTheSameKeys) {
  const test::MenuCase& c = GetParam();
  sink.type(c.keys);
  std::uint16_t device = 1234;
  ASSERT_FALSE(SelectDevice(console, ProbeDevices({{}, 0x220, {}}), device));
  EXPECT_EQ(device, c.device);
  expectShown(test::kMenuWithSound + c.answer);
  EXPECT_EQ(sink.keysLeft(), c.keysLeft);
}

INSTANTIATE_TEST_SUITE_P(Keys, MenuOnScreen, ::testing::ValuesIn(test::kMenuCases),
                         [](const auto& param) { return std::string(param.param.what); });

class RateOnScreen : public TextScreen, public ::testing::WithParamInterface<test::RateCase> {};

TEST_P(RateOnScreen, ShowsThePromptsWithTheEchoAsATerminalDoes) {
  const test::RateCase& c = GetParam();
  // The bytes a terminal shows: the prompts and each line echoed.
  ScriptConsole terminal;
  terminal.echo = true;
  terminal.lines.assign(c.lines.begin(), c.lines.end());
  std::int16_t expectedRate = 0;
  ASSERT_FALSE(ReadMixRate(terminal, expectedRate));

  for (const std::string& line : c.lines) sink.type(line + "\r");
  std::int16_t rate = 0;
  ASSERT_FALSE(ReadMixRate(console, rate));
  EXPECT_EQ(rate, c.rate);
  EXPECT_EQ(rate, expectedRate);
  expectShown(terminal.written);
  EXPECT_EQ(sink.enterPressesLeft(), c.linesLeft);
}

INSTANTIATE_TEST_SUITE_P(Lines, RateOnScreen, ::testing::ValuesIn(test::kRateCases),
                         [](const auto& param) { return std::string(param.param.what); });

TEST_F(TextScreen, BackspaceTakesTheLastCharacterBackButNotThePrompt) {
  sink.type("\b\b1x\b1000\b\b\b000\r");
  std::int16_t rate = 0;
  ASSERT_FALSE(ReadMixRate(console, rate));
  EXPECT_EQ(rate, 11000);
  expectShown(test::kRatePrompt + "11000\r\n");
}

// A line longer than the row: Backspace goes back across the row's start,
// as a terminal's line editing does, and erases what it passes.
TEST_F(TextScreen, BackspaceGoesBackAcrossAWrappedLine) {
  const std::string long95(95, 'x');
  sink.type("11000" + long95 + std::string(95, '\b') + "\r");
  std::int16_t rate = 0;
  ASSERT_FALSE(ReadMixRate(console, rate));
  EXPECT_EQ(rate, 11000);
  expectShown(test::kRatePrompt + "11000\r\n");
}

// Ctrl-C and Ctrl+Break typed in the window end the dialogue as a break on
// the terminal does: exit code 130 and no message, at the menu and in a
// line alike.
TEST_F(TextScreen, CtrlCAndCtrlBreakAreABreak) {
  KeyModifiers ctrl;
  ctrl.ctrl = true;
  for (const Key key : {Key::C, Key::Pause}) {
    for (const bool line : {false, true}) {
      sink.events = {{Key::LeftCtrl, true, ctrl}, {key, true, ctrl}, {key, false, ctrl},
                     {Key::LeftCtrl, false, {}}};
      char c = 0;
      std::string text;
      const HostResult result = line ? console.readLine(text) : console.readKey(c);
      ASSERT_TRUE(result) << int(key) << line;
      EXPECT_EQ(result->exitCode, kExitBreak);
      EXPECT_EQ(result->message, "");
      console.flushInput();
      sink.events.clear();
    }
  }
}

TEST_F(TextScreen, KeysWithoutACharacterArePassedOverAtTheMenu) {
  sink.events = {{Key::Up, true, {}}, {Key::Up, false, {}}, {Key::F1, true, {}},
                 {Key::LeftShift, true, {}}, KeyFor('a', true)};
  std::uint16_t device = 1234;
  ASSERT_FALSE(SelectDevice(console, ProbeDevices({}), device));
  EXPECT_EQ(device, 0);
  expectShown(test::kMenuWithoutSound + "a\r\n");
}

TEST_F(TextScreen, AClosedWindowEndsTheWaitLikeTheCloseButtonAndABreakWith130) {
  sink.closeAt = 5;
  char key = 0;
  HostResult closed = console.readKey(key);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->exitCode, kExitNormal);
  EXPECT_EQ(closed->message, "");
  EXPECT_EQ(sink.frames, 5);

  Machine other;
  other.vga.enterTextMode();
  TypingSink otherSink(other);
  other.vga.setFrameSink(&otherSink);
  TextScreenConsole broken(other, breaks);
  breaks.set = true;
  std::string line;
  HostResult error = broken.readLine(line);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->exitCode, kExitBreak);
}

TEST_F(TextScreen, WithoutAFrameSinkNothingIsWaitedFor) {
  machine.vga.setFrameSink(nullptr);
  char key = 0;
  HostResult error = console.readKey(key);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->exitCode, kExitFailure);
  machine.vga.setFrameSink(&sink);
  machine.vga.enterMode13h();
  EXPECT_TRUE(console.readKey(key));
}

TEST_F(TextScreen, HoldScreenEndsAtAKeyOrAfterItsFrames) {
  console.holdScreen(70);
  EXPECT_EQ(sink.frames, 70);
  sink.type("x");
  console.holdScreen(std::nullopt);
  EXPECT_EQ(sink.frames, 71);
}

// The whole program on the text screen, through both mode switches: the
// card stays the one screen and the window's sink the one pacer.
class ScreenVideo final : public VideoBios {
 public:
  ScreenVideo(CallLog& log, Machine& machine) : log_(log), machine_(machine) {}
  HostResult setVideoMode(std::uint8_t mode) override {
    log_.push_back("video " + std::to_string(mode));
    if (mode == kMode13h) {
      machine_.vga.enterMode13h();
    } else {
      machine_.vga.enterTextMode();
    }
    return std::nullopt;
  }

 private:
  CallLog& log_;
  Machine& machine_;
};

class ProgramOnScreen : public TextScreen {
 protected:
  ProgramOnScreen() : player(log, console, machine), video(log, machine) {}
  int run() {
    Platform platform{console, video, player, errors, breaks};
    return RunMainSequence(platform, machine, clock, pulse, scroller, vars);
  }
  CallLog log;
  LogPlayer player;
  ScreenVideo video;
  test::FixedClock clock;
  PulseState pulse;
  ScrollerState scroller;
  ProgramVariables vars;
  std::ostringstream errors;
};

TEST_F(ProgramOnScreen, AbortLinesStayOnTheTextScreen) {
  player.statusToGive = 1;
  sink.type("h8000\r");
  EXPECT_EQ(run(), kExitFailure);
  expectShown(test::kTitleLines + test::kMenuWithSound + "h\r\n" + test::kRatePrompt +
              "8000\r\nNot a mod\r\n" + kAbortLine + "\r\n");
  EXPECT_TRUE(machine.vga.inTextMode());
  EXPECT_TRUE(errors.str().empty());
}

TEST_F(ProgramOnScreen, EffectsRunBetweenTheTwoModeSetsAndTheScreenComesBackBlank) {
  sink.type("p");
  // Esc pressed and released on the title screen (once its picture is
  // copied), pressed in the scroller.
  const auto idle = [&](int frames) {
    for (int i = 0; i < frames; ++i) sink.events.push_back({Key::None, false, {}});
  };
  idle(10);
  sink.events.push_back({Key::Escape, true, {}});
  idle(3);
  sink.events.push_back({Key::Escape, false, {}});
  idle(5);
  sink.events.push_back({Key::Escape, true, {}});
  EXPECT_EQ(run(), kExitNormal);
  EXPECT_EQ(log, (CallLog{"video 3", "PlayerInit", "PlayerSelectDevice", "video 19", "video 3"}));
  expectShown("");
  EXPECT_TRUE(machine.vga.inTextMode());
  EXPECT_TRUE(sink.events.empty());
}

}  // namespace
}  // namespace td
