// The host's audio device through SDL2: pulls the mixer's samples on SDL's
// audio thread and brings them to the device's rate with a zero-order hold.
//
// Why a zero-order hold: the mix rates are 5..14 kHz, as the DACs of the
// time played them, and those DACs held each sample until the next; the
// images above the mix rate were part of how they sounded. The hold adds no
// latency at all (SDL's own converter would buffer 50 to 180 ms at these
// rates) and costs nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "player/audio_output.h"
#include "player/sample_tap.h"

namespace td {

class SdlAudioOutput final : public AudioOutput {
 public:
  SdlAudioOutput();
  // Closes the device and SDL's audio subsystem.
  ~SdlAudioOutput() override;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  bool present() override;
  bool start(ModuleMixer& mixer) override;
  void stop() override;

  // Every sample mixed for the device, for the window's recordings.
  SampleTap& tap() { return tap_; }

  // The device's rate once started, for tests.
  int deviceRate() const { return deviceRate_; }

 private:
  struct Stream;
  bool initialise();
  static void Callback(void* user, std::uint8_t* bytes, int length);

  bool initialised_ = false;
  bool initFailed_ = false;
  std::uint32_t device_ = 0;
  std::unique_ptr<Stream> stream_;
  SampleTap tap_;  // outlives every callback
  int deviceRate_ = 0;
};

}  // namespace td
