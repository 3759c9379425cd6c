// The host's module player: the five player operations over the mixing core
// (libxmp) and an audio output.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/devices.h"
#include "app/platform.h"
#include "player/audio_output.h"
#include "player/module_mixer.h"
#include "machine/machine.h"

namespace td {

class ModulePlayer final : public Player {
 public:
  // All three outlive the player. The menu goes to `console`; the PC
  // speaker sounds only while bits 0 and 1 of the machine's port 0x61 are
  // set.
  ModulePlayer(Machine& machine, Console& console, AudioOutput& output);
  // Stops the music if it still plays.
  ~ModulePlayer() override;
  ModulePlayer(const ModulePlayer&) = delete;
  ModulePlayer& operator=(const ModulePlayer&) = delete;

  // On a host: "PC Speaker" and "No sound" always, "Sound Blaster   (220)"
  // when the output has a device; there are no printer ports.
  void PlayerInit() override;
  HostResult PlayerSelectDevice(std::uint16_t& device) override;
  // Kept for the next PlayerPlayFile; the program sets them before it.
  void PlayerSetVolumes(std::uint8_t channel1, std::uint8_t channel2, std::uint8_t channel3,
                        std::uint8_t channel4) override;
  void PlayerPlayFile(std::int16_t& status, std::uint16_t device, std::uint16_t mixRate,
                      std::uint8_t skipVolumeSlides, std::uint8_t repeatMode,
                      const std::string& fileName) override;
  void PlayerStop() override;

  const DeviceList& devices() const { return devices_; }
  // The playing mixer, or null. Only for an output that does not pull by
  // itself (SilentAudioOutput): the caller then pulls the samples.
  ModuleMixer* mixer() { return mixer_ && mixer_->playing() ? mixer_.get() : nullptr; }
  // Whether the audio output is pulling the music.
  bool audible() const { return outputStarted_; }

 private:
  Machine& machine_;
  Console& console_;
  AudioOutput& output_;
  DeviceList devices_;
  std::array<std::uint8_t, 4> volumes_{255, 255, 255, 255};
  std::unique_ptr<ModuleMixer> mixer_;
  bool hostAudio_ = false;  // found by PlayerInit
  bool speakerTaken_ = false;
  bool outputStarted_ = false;
};

}  // namespace td
