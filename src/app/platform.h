// The platform services the main routine uses, as small interfaces: the
// host implements them over the terminal, SDL2 and libxmp; tests and the
// scripted renderer plug in their own. The emulated PC (Machine) and the
// time of day (Clock) are passed beside them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "errors/host_error.h"

namespace td {

// Whether the user asked the program to break off (Ctrl-C, SIGTERM or
// SIGHUP at the terminal). Asked by the main routine between its steps and
// by the window's frame sink once a frame, which then ends the effects. The
// host's flag is raised by its signal handlers; tests hold their own.
class BreakFlag {
 public:
  virtual ~BreakFlag() = default;
  virtual bool raised() const = 0;
  // A descriptor that becomes readable when the flag is raised, so that the
  // terminal console's reads wake from poll(); -1 when there is none (the
  // flag is then asked before and after each wait only).
  virtual int wakeFd() const { return -1; }
};

// For runs that nothing can break off (the scripted renderer).
class NeverBreaks final : public BreakFlag {
 public:
  bool raised() const override { return false; }
};

// The text console (the terminal in text mode).
class Console {
 public:
  virtual ~Console() = default;
  // Writes the bytes exactly as given; a line end is part of `text`.
  virtual void write(std::string_view text) = 0;
  // What the read after a prompt takes: one key (readKey) or a line (readLine).
  enum class Answer { Key, Line };
  // Writes a prompt that a read of `answer` follows, called by the dialogue
  // just before that read. A terminal reads in the answer's way before the
  // prompt shows, so keys typed as soon as it appears are taken like later
  // ones; elsewhere the prompt is just written.
  virtual void writePrompt(std::string_view text, Answer answer) {
    (void)answer;
    write(text);
  }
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
inline constexpr std::uint8_t kTextMode = 3;
inline constexpr std::uint8_t kMode13h = 0x13;

class VideoBios {
 public:
  virtual ~VideoBios() = default;
  virtual HostResult setVideoMode(std::uint8_t mode) = 0;
  // The keys that go on, for the host to tell of beside the picture (the
  // window's title), never in it. Called by the main routine: "Esc: go on"
  // while the title screen waits, "" once it has ended.
  virtual void showKeyHint(std::string_view hint) { (void)hint; }
};

inline constexpr std::uint16_t NoSoundDevice = 255;

// PlayerPlayFile's status values.
inline constexpr std::int16_t kStatusPlaying = 0;
inline constexpr std::int16_t kStatusNotAMod = 1;  // cannot be opened, or too short
inline constexpr std::int16_t kStatusAlreadyPlaying = 2;
inline constexpr std::int16_t kStatusOutOfMemory = 4;

// PlayerPlayFile's repeat mode 4, the one the program passes: past the last
// order position playback goes on from the first, so the music never ends.
inline constexpr std::uint8_t kRepeatForEver = 4;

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
  // Loads the whole module and starts it in the background and stores one
  // of the status values above.
  virtual void PlayerPlayFile(std::int16_t& status, std::uint16_t device, std::uint16_t mixRate,
                              std::uint8_t skipVolumeSlides, std::uint8_t repeatMode,
                              const std::string& fileName) = 0;
  // Stops the music and releases everything playback took; nothing if idle.
  virtual void PlayerStop() = 0;
};

}  // namespace td
