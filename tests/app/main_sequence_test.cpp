/*
 * Runs RunMainSequence from the title text to the exit code against an emulated machine and a
 * scripted console, player and video. The three fakes append to one shared log, so a test can
 * check the order of calls across them. Frames drive the graphics part: in its frame callback
 * LogVideo hands keys to the keyboard, requests a quit or raises the break flag. A test sets up
 * input and faults first, since run() goes through the whole program in one call.
 */
#include "app/main_sequence.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sstream>

#include "fakes.h"
#include "fixtures/dialogue_text.h"

namespace td {
namespace {

using test::CallLog;
using test::LogPlayer;
using test::TestBreak;
using test::ScriptConsole;

// Mode 13h runs the emulated VGA into a driver that plays the keyboard at
// chosen frames and asks the effects to end after a number of frames.
class LogVideo final : public VideoBios, private FrameSink {
 public:
  LogVideo(CallLog& log, Machine& machine, TestBreak& breaks)
      : log_(log), machine_(machine), breaks_(breaks) {}
  HostResult setVideoMode(std::uint8_t mode) override {
    // Logged in decimal and before the failure check, so mode 0x13 shows as video 19 even when the
    // set fails.
    log_.push_back("video " + std::to_string(mode));
    if (mode == 0x13) {
      if (failGraphics) return HostError{"no display", 1};
      machine_.vga.enterMode13h();
      machine_.vga.setFrameSink(this);
    } else {
      // What the effects left, before the mode set blanks it.
      for (std::uint32_t i = 0; i < leftInMemory.size(); ++i) {
        leftInMemory[i] = machine_.vga.videoMemory(i);
      }
      machine_.vga.setFrameSink(nullptr);
      machine_.vga.enterTextMode();
    }
    return std::nullopt;
  }

  bool failGraphics = false;
  std::map<int, std::vector<KeyEvent>> keys;
  int quitAfter = 1000;
  int breakAt = 0;  // as the window does when it sees a break
  int frames = 0;
  int waitingAtFirstFrame = -1;
  std::array<std::uint8_t, 64000> leftInMemory{};

 private:
  void frameDone(const Frame&) override {
    ++frames;
    // Read before this frame's keys are handed over, so it counts only keystrokes left from the
    // dialogue.
    if (frames == 1) waitingAtFirstFrame = machine_.keyboard.keystrokesWaiting();
    for (const KeyEvent& k : keys[frames]) machine_.keyboard.keyEvent(k);
    if (frames >= quitAfter) machine_.requestQuit();
    // The quit ends the effects, and the flag makes the exit code 130 instead of 0. A breakAt of 0
    // has to be excluded, since the frame count is already past it at the first frame.
    if (breakAt != 0 && frames >= breakAt) {
      breaks_.set = true;
      machine_.requestQuit();
    }
  }

  CallLog& log_;
  Machine& machine_;
  TestBreak& breaks_;
};

class MainSequence : public testing::Test {
 protected:
  MainSequence() : console(&log), player(log, console, machine), video(log, machine, breaks) {
    // Esc pressed and released on the title screen, a key typed in the
    // scroller, then Esc again.
    video.keys[3] = {{Key::Escape, true}};
    video.keys[5] = {{Key::Escape, false}};
    video.keys[10] = {{Key::X, true}};
    video.keys[20] = {{Key::Escape, true}};
  }

  int run() {
    Platform platform{console, video, player, errors, breaks};
    return RunMainSequence(platform, machine, clock, pulse, scroller, vars);
  }

  CallLog log;
  Machine machine;
  TestBreak breaks;
  ScriptConsole console;
  LogPlayer player;
  LogVideo video;
  test::FixedClock clock;
  PulseState pulse;
  ScrollerState scroller;
  ProgramVariables vars;
  std::ostringstream errors;
};

const std::string& kTitle = test::kTitleLines;
const std::string& kMenu = test::kMenuWithSound;
const std::string& kPrompt = test::kRatePrompt;

TEST_F(MainSequence, RunsTheStepsInOrder) {
  // The capital A is refused and leaves no trace in the output; the small a picks device 0.
  console.keys = {'A', 'a'};
  console.lines = {"11000"};
  machine.keyboard.keyEvent({Key::A, true});  // typed ahead in the dialogue
  EXPECT_EQ(run(), 0);
  // The numbers after PlayerPlayFile are device, mix rate, skip and repeat. PlayerStop comes only
  // after the return to text mode.
  EXPECT_EQ(log,
            (CallLog{"video 3", "PlayerInit", "PlayerSelectDevice",
                     "PlayerSetVolumes 255 255 255 255", "PlayerPlayFile 0 11000 0 4 ZEPSND.MOD",
                     "video 19", "flushInput", "video 3", "flushInput", "PlayerStop"}));
  EXPECT_EQ(console.written, kTitle + kMenu + "a\r\n" + kPrompt);
  EXPECT_EQ(vars.OutputDevice, 0);
  EXPECT_EQ(vars.MixRate, 11000);
  EXPECT_EQ(vars.RepeatMode, 4);
  EXPECT_EQ(vars.SkipVolumeSlides, 0);
  // Both effects ran: the scroller ended at the second Esc, and
  // ResetDisplayWindow waited for one more retrace.
  EXPECT_EQ(video.frames, 21);
  // The A typed ahead was dropped before the first frame, so it does not reach the effects.
  EXPECT_EQ(video.waitingAtFirstFrame, 0);
  EXPECT_EQ(machine.keyboard.keystrokesWaiting(), 0);
  // The speaker was off before PlayerStop; the normal window is back; rows
  // above the strip were cleared from the title picture.
  EXPECT_EQ(player.portAtStop & 0x03, 0);
  EXPECT_EQ(machine.systemControl.read(), 0x0C);
  EXPECT_EQ(machine.vga.startAddressRegister(), 0);
  EXPECT_GE(machine.vga.lineCompare(), 399);
  EXPECT_EQ(video.leftInMemory[0], 0);
  EXPECT_EQ(video.leftInMemory[320 * 101 + 319], 0);
  EXPECT_TRUE(errors.str().empty());
}

TEST_F(MainSequence, NoSoundSkipsThePromptAndThePlayerButSilencesTheSpeaker) {
  console.keys = {'p'};
  // Both speaker bits are set by hand because the player is not started here and would not open
  // them. Clearing 0x03 from 0x0F must leave 0x0C, with the other two bits untouched.
  machine.systemControl.write(0x0F);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(log, (CallLog{"video 3", "PlayerInit", "PlayerSelectDevice", "video 19", "flushInput",
                          "video 3", "flushInput"}));
  EXPECT_EQ(console.written, kTitle + kMenu + "\r\n");
  EXPECT_EQ(console.lineReads, 0);
  EXPECT_EQ(vars.OutputDevice, NoSoundDevice);
  EXPECT_EQ(vars.MixRate, 0);
  EXPECT_EQ(vars.PlayStatus, 0);
  EXPECT_EQ(video.frames, 21);
  EXPECT_EQ(machine.systemControl.read(), 0x0C);
}

struct StatusCase {
  std::int16_t status;
  // Text written for this status before the abort line; empty when the status has none.
  std::string lines;
};

class BadStatus : public MainSequence, public testing::WithParamInterface<StatusCase> {};

TEST_P(BadStatus, WritesItsLinesAndEndsWithOneInTextMode) {
  console.keys = {'h'};
  console.lines = {"8000"};
  player.statusToGive = GetParam().status;
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(console.written, kTitle + kMenu + "h\r\n" + kPrompt + GetParam().lines +
                                 "Internal Error occured! Program aborted.\r\n");
  // The failed start is the last logged call: neither PlayerStop nor another mode set follows.
  EXPECT_EQ(log.back(), "PlayerPlayFile 7 8000 0 4 ZEPSND.MOD");
  EXPECT_FALSE(machine.vga.inMode13h());
  EXPECT_EQ(video.frames, 0);
}

INSTANTIATE_TEST_SUITE_P(Statuses, BadStatus,
                         testing::Values(StatusCase{1, "Not a mod\r\n"},
                                         StatusCase{2, "Already playing\r\n"},
                                         StatusCase{4, "Out of memory\r\n"}, StatusCase{3, ""}));

TEST_F(MainSequence, ClosedWindowSkipsTheRestOfTheEffectsAndEndsNormally) {
  console.keys = {'a'};
  console.lines = {"11000"};
  video.keys.clear();
  video.quitAfter = 4;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(video.frames, 4);
  EXPECT_EQ(log.back(), "PlayerStop");
  EXPECT_EQ(video.leftInMemory[0], 1);  // the title picture: no clear
  EXPECT_EQ(machine.systemControl.read() & 0x03, 0);
}

TEST_F(MainSequence, BreakBeforeTheGraphicsStopsTheMusicAndEndsWith130) {
  console.keys = {'a'};
  console.lines = {"11000"};
  breaks.set = true;  // came while the module loaded
  EXPECT_EQ(run(), 130);
  // The dialogue and the start of the file still run with the flag set. It takes effect before the
  // mode 0x13 set, so there is no graphics mode to leave and only PlayerStop remains to be called.
  EXPECT_EQ(log, (CallLog{"video 3", "PlayerInit", "PlayerSelectDevice",
                          "PlayerSetVolumes 255 255 255 255",
                          "PlayerPlayFile 0 11000 0 4 ZEPSND.MOD", "PlayerStop"}));
  EXPECT_TRUE(errors.str().empty());
}

TEST_F(MainSequence, BreakInTheEffectsRunsTheWayBackAndEndsWith130) {
  console.keys = {'a'};
  console.lines = {"11000"};
  video.keys.clear();
  video.breakAt = 6;
  EXPECT_EQ(run(), 130);
  EXPECT_EQ(video.frames, 6);
  // The same calls as in an undisturbed run: the break changes the exit code, not the way out.
  EXPECT_EQ(log,
            (CallLog{"video 3", "PlayerInit", "PlayerSelectDevice",
                     "PlayerSetVolumes 255 255 255 255", "PlayerPlayFile 0 11000 0 4 ZEPSND.MOD",
                     "video 19", "flushInput", "video 3", "flushInput", "PlayerStop"}));
  EXPECT_EQ(player.portAtStop & 0x03, 0);
  EXPECT_TRUE(errors.str().empty());
}

// Input that runs out too early, or a display that fails, with the exit code, calls and error text
// expected from it.
struct HostErrorCase {
  const char* what;
  std::string keys;
  std::vector<std::string> lines;
  bool failGraphics;
  int exitCode;
  CallLog log;
  std::string errors;
};

class HostFailure : public MainSequence, public testing::WithParamInterface<HostErrorCase> {};

TEST_P(HostFailure, LeavesByTheOneExitPath) {
  const HostErrorCase& c = GetParam();
  console.keys.assign(c.keys.begin(), c.keys.end());
  console.lines.assign(c.lines.begin(), c.lines.end());
  video.failGraphics = c.failGraphics;
  EXPECT_EQ(run(), c.exitCode);
  EXPECT_EQ(log, c.log);
  EXPECT_EQ(errors.str(), c.errors);
  EXPECT_EQ(video.frames, 0);
}

// PlayerStop is expected only in the last row, where the file was already playing when the display
// failed. No second video 3 follows there, as graphics mode was never entered. In the second row
// the blank line is skipped, 4999 is refused and the third read fails. The text after the last
// colon is the message of the fake that failed.
INSTANTIATE_TEST_SUITE_P(
    Failures, HostFailure,
    testing::Values(HostErrorCase{"end_of_input_at_the_menu",
                                  "Ax",
                                  {},
                                  false,
                                  1,
                                  {"video 3", "PlayerInit", "PlayerSelectDevice"},
                                  "talldrifter: no output device chosen: end of input\n"},
                    HostErrorCase{"end_of_input_at_the_prompt",
                                  "a",
                                  {"", "4999"},
                                  false,
                                  1,
                                  {"video 3", "PlayerInit", "PlayerSelectDevice"},
                                  "talldrifter: no mix rate entered: end of input\n"},
                    HostErrorCase{
                        "no_display",
                        "a",
                        {"11000"},
                        true,
                        1,
                        {"video 3", "PlayerInit", "PlayerSelectDevice",
                         "PlayerSetVolumes 255 255 255 255",
                         "PlayerPlayFile 0 11000 0 4 ZEPSND.MOD", "video 19", "PlayerStop"},
                        "talldrifter: no display\n"}),
    [](const auto& param) { return std::string(param.param.what); });

TEST_F(MainSequence, EndOfInputAtThePromptEndsTheLine) {
  // No line is queued, so the first read fails with the cursor still behind the prompt. The added
  // line break ends that line on the console, while the error text goes to the separate errors
  // stream.
  console.keys = {'a'};
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(console.written, kTitle + kMenu + "a\r\n" + kPrompt + "\r\n");
}

}  // namespace
}  // namespace td
