// The scripted parts of a talldrifter-render run: key events at given
// frames and the time of day at frame 0, parsed from the command line.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "machine/clock.h"
#include "machine/keys.h"

namespace td::render {

// Frame number (0 = the first frame after the switch to mode 13h) to the
// key events that happen, in order, as the program waits for its retrace.
// No modifier is held.
using KeyScript = std::map<std::uint64_t, std::vector<KeyEvent>>;

// "FRAME:EVENT,FRAME:EVENT,..." with EVENT one of esc-down, esc-up, or
// KEY-down / KEY-up for KEY a letter a..z, space or enter. On a bad entry,
// nullopt and a message naming it.
std::optional<KeyScript> ParseKeyScript(const std::string& text, std::string& error);

// "HH:MM:SS.CC", a time of day.
std::optional<TimeOfDay> ParseTimeOfDay(const std::string& text, std::string& error);

// The time of day `elapsedSeconds` after `start`, wrapping at midnight.
TimeOfDay TimeOfDayAfter(TimeOfDay start, double elapsedSeconds);

}  // namespace td::render
