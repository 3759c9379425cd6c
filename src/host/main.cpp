// The program on a Linux desktop: the terminal for the dialogue, an SDL2
// window for mode 13h, libxmp and SDL2 audio for the music.
#include <iostream>

#include "app/main_sequence.h"
#include "host/break_signal.h"
#include "host/capture/capture.h"
#include "host/module_player.h"
#include "host/sdl_audio.h"
#include "host/standard_streams.h"
#include "host/system_clock.h"
#include "host/terminal_console.h"
#include "host/window/sdl_video.h"

namespace {

int RunProgram() {
  // Declared in the order they are needed; destroyed in reverse, so the
  // window closes before the music is released and the terminal comes last.
  td::TerminalConsole console;
  td::Machine machine;
  td::SystemClock clock;
  td::SdlAudioOutput audio;
  td::ModulePlayer player(machine, console, audio);
  // Screenshots and recordings from the window, into the current directory.
  td::capture::Capture capture(std::cerr, &audio.tap());
  td::window::SdlVideo video(machine, console);
  const td::SignalBreakFlag breaks;
  video.setBreakFlag(breaks);
  video.setCapture(&capture);
  td::Platform platform{console, video, player, std::cerr, breaks};
  td::PulseState pulse;
  td::ScrollerState scroller;
  td::ProgramVariables vars;
  return td::RunMainSequence(platform, machine, clock, pulse, scroller, vars);
}

}  // namespace

int main() {
  td::OpenMissingStandardStreams();
  td::InstallBreakHandlers();
  const int exitCode = RunProgram();
  td::QuitIfAsked();  // with everything shut down
  return exitCode;
}
