// The platform services the main routine uses, as small interfaces: the
// host implements them over the terminal, SDL2 and libxmp; tests and the
// scripted renderer plug in their own. The emulated PC (Machine) and the
// time of day (Clock) are passed beside them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace td {

// A host failure, carried back as a value to the one exit path in the main
// routine, which then shuts the host down in order.
struct HostError {
  std::string message;  // for standard error, without a line end
  int exitCode = 1;
};
using HostResult = std::optional<HostError>;  // empty: success

// The text console (the terminal in text mode).
class Console {
 public:
  virtual ~Console() = default;
  // Writes the bytes exactly as given; a line end is part of `text`.
  virtual void write(std::string_view text) = 0;
  // One key, without echo; keys that send escape sequences (arrows,
  // function keys) are consumed whole and yield nothing. An error at end
  // of input or on a break (Ctrl-C: exit code 130).
  virtual HostResult readKey(char& key) = 0;
  // One line with echo and editing (Backspace, Enter), without its line end.
  // An error at end of input or on a break.
  virtual HostResult readLine(std::string& line) = 0;
  // Drops typed-ahead input that nobody has read.
  virtual void flushInput() = 0;
  // Video mode 3 on the console: clear, cursor home (nothing when the
  // output is not a terminal).
  virtual void clearScreen() = 0;
};

// The BIOS video-mode call. Mode 0x13: the emulated VGA enters mode 13h and
// the host shows it (a window); mode 3: the window goes, the console is
// cleared. Fails only when the host cannot show mode 13h.
class VideoBios {
 public:
  virtual ~VideoBios() = default;
  virtual HostResult setVideoMode(std::uint8_t mode) = 0;
};

inline constexpr std::uint16_t NoSoundDevice = 255;

// The module player's five operations, with their arguments in this order.
// Called only by the main routine, in the order listed.
class Player {
 public:
  virtual ~Player() = default;
  // Finds out which devices of the device list are present; writes nothing.
  virtual void PlayerInit() = 0;
  // Shows the device menu, waits for a listed device's key, stores its
  // number or NoSoundDevice. An error only when the console fails.
  virtual HostResult PlayerSelectDevice(std::uint16_t& device) = 0;
  // Volume factors 0..255 for channels 1..4; a note's volume is scaled by
  // factor / 256.
  virtual void PlayerSetVolumes(std::uint8_t channel1, std::uint8_t channel2,
                                std::uint8_t channel3, std::uint8_t channel4) = 0;
  // Loads the whole module and starts it in the background. Status 0
  // playing, 1 not a module (missing, unreadable or short), 2 already
  // playing, 4 out of memory.
  virtual void PlayerPlayFile(std::int16_t& status, std::uint16_t device, std::uint16_t mixRate,
                              std::uint8_t skipVolumeSlides, std::uint8_t repeatMode,
                              const std::string& fileName) = 0;
  // Stops the music and releases everything playback took; nothing if idle.
  virtual void PlayerStop() = 0;
};

}  // namespace td
