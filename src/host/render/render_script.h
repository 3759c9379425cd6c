// The scripted parts of a talldrifter-render run: key events at given
// frames and the time of day at frame 0, parsed from the command line.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/clock.h"
#include "machine/keys.h"

namespace td::render {

// Frame number (0 = the first frame after the switch to mode 13h) to the
// key events that happen, in order, as the program waits for its retrace.
// No modifier is held.
using KeyScript = std::map<std::uint64_t, std::vector<KeyEvent>>;

// The most frames a run may ask for (165 days of the demo): every count of
// dots and samples of a run this long fits in 64 bits.
inline constexpr std::uint64_t kMaxFrames = 1'000'000'000;

// A whole number in decimal digits, from `min` to `max`; nullopt for
// anything else: a sign, a blank, a value past `max`.
std::optional<std::uint64_t> ParseWholeNumber(std::string_view text, std::uint64_t min,
                                              std::uint64_t max);

// "FRAME:EVENT,FRAME:EVENT,..." with EVENT one of esc-down, esc-up, or
// KEY-down / KEY-up for KEY a letter a..z, space or enter, in frame order
// (events of one frame happen in the order given), each release after a
// press of its key. On a bad entry, nullopt and a message naming it.
std::optional<KeyScript> ParseKeyScript(const std::string& text, std::string& error);

// "HH:MM:SS.CC", a time of day.
std::optional<TimeOfDay> ParseTimeOfDay(const std::string& text, std::string& error);

// The time of day `elapsedSeconds` after `start`, wrapping at midnight.
TimeOfDay TimeOfDayAfter(TimeOfDay start, double elapsedSeconds);

}  // namespace td::render
