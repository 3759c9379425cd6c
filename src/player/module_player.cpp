/*
 * Runs one module at a time: a play request loads and starts a mixer, takes the speaker bits if
 * needed, then hands the mixer to the audio output. Stopping undoes this in reverse, output first.
 * PlayerInit must come before playing, since without its host audio flag the output is never
 * started.
 */
#include "player/module_player.h"

#include <new>

namespace td {

ModulePlayer::ModulePlayer(Machine& machine, Console& console, AudioOutput& output)
    : machine_(machine), console_(console), output_(output) {}

ModulePlayer::~ModulePlayer() { PlayerStop(); }

void ModulePlayer::PlayerInit() {
  DeviceHardware hardware;
  hostAudio_ = output_.present();
  if (hostAudio_) hardware.soundBlaster = 0x220;
  devices_ = ProbeDevices(hardware);
}

HostResult ModulePlayer::PlayerSelectDevice(std::uint16_t& device) {
  return SelectDevice(console_, devices_, device);
}

void ModulePlayer::PlayerSetVolumes(std::uint8_t channel1, std::uint8_t channel2,
                                    std::uint8_t channel3, std::uint8_t channel4) {
  volumes_ = {channel1, channel2, channel3, channel4};
}

void ModulePlayer::PlayerPlayFile(std::int16_t& status, std::uint16_t device, std::uint16_t mixRate,
                                  std::uint8_t skipVolumeSlides, std::uint8_t repeatMode,
                                  const std::string& fileName) {
  // A song that has run out still counts as playing, because the mixer clears that state only on
  // release; PlayerStop must come first.
  if (mixer_ && mixer_->playing()) {
    status = kStatusAlreadyPlaying;
    return;
  }
  mixer_.reset();
  // Held locally until started, so each failure return below frees it and leaves mixer_ null.
  auto mixer = std::unique_ptr<ModuleMixer>(new (std::nothrow) ModuleMixer);
  if (!mixer) {
    status = kStatusOutOfMemory;
    return;
  }
  status = mixer->load(fileName, skipVolumeSlides != 0);
  if (status != kStatusPlaying) return;
  // Only the low byte selects the speaker: 0x0100 does, 0x0001 does not.
  const bool speaker = (device & 0xFF) == 0;
  status = mixer->start(mixRate, speaker ? DeviceSound::PcSpeaker : DeviceSound::EightBit, volumes_,
                        repeatMode == kRepeatForEver, &machine_.systemControl);
  if (status != kStatusPlaying) return;
  if (speaker) {
    // The speaker driver opens the timer-2 gate and the speaker data bit.
    machine_.systemControl.write(
        static_cast<std::uint8_t>(machine_.systemControl.read() | SystemControlPort::kSpeakerBits));
    speakerTaken_ = true;
  }
  mixer_ = std::move(mixer);
  // Without a host device the music plays to nothing.
  outputStarted_ = hostAudio_ && output_.start(*mixer_);
}

void ModulePlayer::PlayerStop() {
  if (!mixer_ || !mixer_->playing()) return;
  // The output pulls from *mixer_, so it has to stop before the mixer is destroyed.
  if (outputStarted_) output_.stop();
  outputStarted_ = false;
  mixer_.reset();
  if (speakerTaken_) {
    machine_.systemControl.write(static_cast<std::uint8_t>(machine_.systemControl.read() &
                                                           ~SystemControlPort::kSpeakerBits));
    speakerTaken_ = false;
  }
}

}  // namespace td
