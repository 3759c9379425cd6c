// Where the module player's samples go: the host's audio device, or
// nowhere (then whoever wants them pulls them from the mixer).
#pragma once

#include "player/module_mixer.h"

namespace td {

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Whether the host has an audio output device; asked by PlayerInit.
  virtual bool present() = 0;
  // Called by PlayerPlayFile once the mixer plays: from now on the output
  // pulls samples at mixer.mixRate() on its own thread, never waiting for
  // the program. False when no device could be opened; the music then
  // plays to nothing.
  virtual bool start(ModuleMixer& mixer) = 0;
  // Called by PlayerStop: once it returns, the mixer is no longer touched.
  virtual void stop() = 0;
};

// No device is opened and nothing pulls. `present` says whether PlayerInit
// lists the Sound Blaster, so a scripted run can offer it and pull the
// samples itself, frame by frame, through ModulePlayer::mixer().
class SilentAudioOutput final : public AudioOutput {
 public:
  explicit SilentAudioOutput(bool present = false) : present_(present) {}
  bool present() override { return present_; }
  bool start(ModuleMixer&) override { return false; }
  void stop() override {}

 private:
  bool present_;
};

}  // namespace td
