// A scripted run of the page or of the core's check: key events at given
// frames and a time of day that follows the emulated time, so that a run
// gives the same frames and samples wherever it runs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/clock.h"
#include "vga/vga.h"

namespace td::web {

struct ScriptedKey {
  std::string code;  // a KeyboardEvent code: "KeyB", "Digit1", "Enter", "Escape"
  bool pressed = true;
};

// Key events sent after a frame: keyed by the frame's number over the
// whole run (text mode included, from 0), or by its number in mode 13h
// (Frame::number, as the renderer counts).
struct KeyScript {
  std::map<std::uint64_t, std::vector<ScriptedKey>> byRun;
  std::map<std::uint64_t, std::vector<ScriptedKey>> byGraphicsFrame;
};

// "FRAME:CODE+,gFRAME:CODE-,...": + a press, - a release; a frame with a
// leading g counts in mode 13h. Nullopt for anything else.
std::optional<KeyScript> ParseKeyScript(std::string_view text);

// The time of day for a scripted run: `start` at the switch to mode 13h,
// then advancing with the emulated beam, as the renderer's clock. Told of
// the switch by the video BIOS.
class EmulatedClock final : public Clock {
 public:
  EmulatedClock(TimeOfDay start, const Vga& vga) : start_(HundredthsOfDay(start)), vga_(vga) {}
  void graphicsEntered() { enteredAt_ = vga_.elapsedDots(); }
  TimeOfDay timeOfDay() override {
    const auto hundredths =
        static_cast<std::uint64_t>(static_cast<double>(vga_.elapsedDots() - enteredAt_) * 100.0 /
                                   vga_timing::kDotClockHz);
    return TimeOfDayAt(static_cast<std::uint32_t>((start_ + hundredths) % kHundredthsPerDay));
  }

 private:
  std::uint64_t start_;
  const Vga& vga_;
  std::uint64_t enteredAt_ = 0;
};

}  // namespace td::web
