#include "host/web/page_program.h"

#include <iostream>
#include <optional>

#include "app/main_sequence.h"
#include "host/window/text_screen_console.h"

namespace td::web {
namespace {

// The video BIOS of the page: one screen for both modes, as a PC's, with
// the sink seeing every frame.
class PageVideo final : public VideoBios {
 public:
  PageVideo(Machine& machine, FrameSink& sink, EmulatedClock& clock)
      : machine_(machine), clock_(clock) {
    machine_.vga.setFrameSink(&sink);
  }
  HostResult setVideoMode(std::uint8_t mode) override {
    if (mode == kMode13h) {
      machine_.vga.enterMode13h();
      clock_.graphicsEntered();
    } else {
      machine_.vga.enterTextMode();
    }
    return std::nullopt;
  }

 private:
  Machine& machine_;
  EmulatedClock& clock_;
};

}  // namespace

int RunPageProgram(Machine& machine, PageSink& sink, Clock* clock, TimeOfDay scriptedStart,
                   AudioOutput& audio) {
  // A page is not broken off: it is closed, and everything goes with it.
  const NeverBreaks breaks;
  window::TextScreenConsole screen(machine, breaks);
  EmulatedClock scripted(scriptedStart, machine.vga);
  PageVideo video(machine, sink, scripted);
  ModulePlayer player(machine, screen, audio);
  sink.setPlayer(&player);
  Platform platform{screen, video, player, std::cerr, breaks};
  PulseState pulse;
  ScrollerState scroller;
  ProgramVariables vars;
  Clock& timeOfDay = clock != nullptr ? *clock : scripted;
  const int exitCode = RunMainSequence(platform, machine, timeOfDay, pulse, scroller, vars);
  screen.holdScreen(exitCode == kExitNormal ? std::optional<int>(kEndScreenFrames) : std::nullopt);
  sink.setPlayer(nullptr);
  return exitCode;
}

}  // namespace td::web
