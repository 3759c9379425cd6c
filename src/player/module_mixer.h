// The module player's mixing core over libxmp, without any audio output:
// reading and checking the MOD file, loading it, and mixing it to mono
// samples at the mix rate, shaped as the chosen output device sounds.
// Deterministic: the same file, settings and calls give the same samples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/platform.h"
#include "player/mod_layout.h"
#include "machine/system_control.h"

namespace td {

// Reads a module file whole for loading: only a regular file (never blocks
// on a FIFO or a device), at least as long as its header, patterns and
// samples require, and never more than that. Status 0 with the bytes, 1 or
// 4 with none.
struct ModuleImage {
  std::int16_t status = kStatusNotAMod;
  std::vector<std::uint8_t> bytes;
};
ModuleImage ReadModuleFile(const std::string& fileName);

// The bytes a module's header says it needs: header, the patterns up to the
// highest in the order table, the samples. `header` has kHeaderBytes.
std::size_t RequiredModuleBytes(const std::uint8_t* header);

// Prepares a checked image for libxmp, which refuses values that the length
// rule lets through: tag "M!K!" (so libxmp neither rejects an unknown tag
// nor takes the file for a NoiseTracker module), restart position 0, each
// finetune to its low 4 bits, volumes above 64 to 64, sample numbers above
// 31 in pattern cells to none; with `skipVolumeSlides` every Axy effect
// cleared.
void PrepareForLoading(std::vector<std::uint8_t>& image, bool skipVolumeSlides);

// How the output device sounds.
enum class DeviceSound {
  PcSpeaker,  // mono, 64 levels (a PWM speaker driver's 6 bits), gated by port 0x61
  EightBit,   // mono, 256 levels: Sound Blaster and the printer-port DACs
};

class ModuleMixer {
 public:
  ModuleMixer();
  ~ModuleMixer();
  ModuleMixer(const ModuleMixer&) = delete;
  ModuleMixer& operator=(const ModuleMixer&) = delete;

  // Reads, checks and loads the module. Status 0, 1 or 4; with anything but
  // 0 nothing is held.
  std::int16_t load(const std::string& fileName, bool skipVolumeSlides);

  // After a successful load: starts mixing at `mixRate` Hz with the four
  // channel volume factors (0..255), for ever from the first order position
  // when `repeat`, else once. `speaker` is the port that gates the PC
  // speaker. Status 0, or 1/4 when libxmp refuses (then nothing is held).
  std::int16_t start(int mixRate, DeviceSound sound, const std::array<std::uint8_t, 4>& volumes,
                     bool repeat, const SystemControlPort* speaker);

  // Mono samples at the mix rate. Called by one thread at a time (the audio
  // thread while it plays, or the scripted renderer); silence when nothing
  // plays or the song has ended.
  void mix(std::int16_t* out, std::size_t samples);

  // Stops and releases the module; nothing when idle.
  void release();

  bool playing() const { return started_; }
  int mixRate() const { return mixRate_; }

  // libxmp's channel volume (0..100) for a factor f (0..255):
  // round(f * 100 / 256), so 255 gives 100 and 128 gives 50.
  static int ChannelVolume(std::uint8_t factor);

 private:
  void* context_;  // xmp_context, kept out of this header
  bool loaded_ = false;
  bool started_ = false;
  bool ended_ = false;
  bool repeat_ = true;
  int mixRate_ = 0;
  DeviceSound sound_ = DeviceSound::EightBit;
  const SystemControlPort* speaker_ = nullptr;
};

}  // namespace td
