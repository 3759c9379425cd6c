// The program on a Linux desktop: the terminal for the dialogue, an SDL2
// window for mode 13h, libxmp and SDL2 audio for the music. Started without
// a terminal (from a desktop's launcher: standard input the null device or
// closed), the window shows the dialogue too, in the card's text mode.
#include <iostream>
#include <optional>

#include "app/main_sequence.h"
#include "host/capture/capture.h"
#include "host/capture/capture_folders.h"
#include "host/command_line.h"
#include "player/module_player.h"
#include "host/sdl_audio.h"
#include "host/system_clock.h"
#include "host/terminal/break_signal.h"
#include "host/terminal/standard_streams.h"
#include "host/terminal/terminal_console.h"
#include "host/window/display_check.h"
#include "host/window/display_loss.h"
#include "host/window/sdl_video.h"
#include "host/window/text_screen_console.h"

namespace {

// The text screen after the scroller, as the return to the prompt showed
// it: about a second at 70.086 Hz, or until a key.
constexpr int kEndScreenFrames = 70;

int RunProgram(bool textInWindow) {
  // Declared in the order they are needed; destroyed in reverse, so the
  // window closes before the music is released and the terminal comes last.
  const td::terminal::SignalBreakFlag breaks;
  td::terminal::TerminalConsole terminal(breaks);
  td::Machine machine;
  td::window::TextScreenConsole screen(machine, breaks);
  td::Console& console = textInWindow ? static_cast<td::Console&>(screen) : terminal;
  td::SystemClock clock;
  td::SdlAudioOutput audio;
  td::ModulePlayer player(machine, console, audio);
  // Screenshots and recordings from the window: in the current directory,
  // or for a launcher's start in the user's pictures and videos folders.
  const td::capture::CaptureFolders folders =
      td::capture::ChooseCaptureFolders(td::capture::FindCaptureStart());
  td::capture::CaptureSettings captureSettings;
  captureSettings.pictureFolder = folders.pictures;
  captureSettings.recordingFolder = folders.recordings;
  td::capture::Capture capture(std::cerr, &audio.tap(), captureSettings);
  td::window::SdlVideo video(machine, console,
                             textInWindow ? td::window::TextScreen::Window
                                          : td::window::TextScreen::Terminal);
  video.setBreakFlag(breaks);
  video.setCapture(&capture);
  td::Platform platform{console, video, player, std::cerr, breaks};
  td::PulseState pulse;
  td::ScrollerState scroller;
  td::ProgramVariables vars;
  const int exitCode = td::RunMainSequence(platform, machine, clock, pulse, scroller, vars);
  if (textInWindow && video.windowOpen() && td::window::DisplayLost()) {
    // The display went away during the dialogue in the window, which ended
    // it as a close does: the window goes (its recordings finished), then
    // the line.
    if (td::HostResult lost = video.setVideoMode(td::kTextMode)) {
      std::cerr << "talldrifter: " << lost->message << '\n';
      return lost->exitCode;
    }
  }
  if (textInWindow && video.windowOpen() && exitCode != td::kExitBreak) {
    // The last lines stay readable: after the abort message until a key,
    // after the scroller for a moment.
    screen.holdScreen(exitCode == td::kExitNormal ? std::optional<int>(kEndScreenFrames)
                                                  : std::nullopt);
  }
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  td::terminal::OpenMissingStandardStreams();
  switch (td::ParseCommandLine(argc, argv)) {
    case td::CommandLine::Help:
      std::cout << td::HelpText();
      return td::kExitNormal;
    case td::CommandLine::Version:
      std::cout << td::VersionText("talldrifter") << '\n';
      return td::kExitNormal;
    case td::CommandLine::Run:
      break;
  }
  td::terminal::InstallBreakHandlers();
  // A terminal, a pipe or a file keeps the dialogue on standard input; with
  // nothing to read there (the null device, or closed) and a display to
  // show it on, the window is the screen. Without a display the terminal
  // console reports the end of input at once. The check is kept while the
  // program runs (see display_check.h).
  std::optional<td::window::DisplayCheck> display;
  if (td::terminal::StandardInputIsNull()) display.emplace();
  const bool textInWindow = display && display->available();
  const int exitCode = RunProgram(textInWindow);
  td::terminal::QuitIfAsked();  // with everything shut down
  return exitCode;
}
