// The whole program as the page runs it, and the core's check beside it:
// the dialogue on the emulated text screen, the player over libxmp, the
// effects, and the text screen again at the end, every frame (text mode
// and mode 13h) going to one frame sink. Knows no browser: the sink and
// the audio output do.
#pragma once

#include "app/platform.h"
#include "host/web/key_script.h"
#include "machine/clock.h"
#include "machine/machine.h"
#include "player/audio_output.h"
#include "player/module_player.h"
#include "vga/frame.h"

namespace td::web {

// A frame sink that also takes the music: given the player before the run.
class PageSink : public FrameSink {
 public:
  void setPlayer(ModulePlayer* player) { player_ = player; }

 protected:
  // The playing mixer whose samples go with the frames, or null.
  ModuleMixer* mixer() const { return player_ != nullptr ? player_->mixer() : nullptr; }

 private:
  ModulePlayer* player_ = nullptr;
};

// The text screen after the scroller, as the window shows it: about a
// second, or until a key.
inline constexpr int kEndScreenFrames = 70;

// Runs the program once on `machine` (fresh) and returns its exit code.
// "Not a mod" and the other statuses stay on the text screen until a key.
// The module is "ZEPSND.MOD" in the current directory. The time of day is
// `clock`'s, or with `clock` null the scripted one from `scriptedStart`.
int RunPageProgram(Machine& machine, PageSink& sink, Clock* clock, TimeOfDay scriptedStart,
                   AudioOutput& audio);

}  // namespace td::web
