/*
 * Turns the text of a run's script options into checked values: whole numbers, key events by frame
 * and a time of day. Each parser gives back nullopt for text it refuses, and those for keys and
 * time also word the reason in error. ParseKeyScript relies on ParseWholeNumber for its frames and
 * on NamedKey for its keys; TimeOfDayAfter moves a start time forward by the seconds elapsed.
 */
#include "host/render/render_script.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

namespace td::render {

namespace {

static_assert(static_cast<int>(Key::Z) - static_cast<int>(Key::A) == 25, "letters in order");

// The keys a script can name. They reach the emulated keyboard as the same
// keys from the window do.
std::optional<Key> NamedKey(const std::string& name) {
  if (name == "esc") return Key::Escape;
  if (name == "enter") return Key::Enter;
  if (name == "space") return Key::Space;
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
    // 'c' lies 2 past 'a' and so gives the key 2 past Key::A.
    return static_cast<Key>(static_cast<int>(Key::A) + (name[0] - 'a'));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> ParseWholeNumber(std::string_view text, std::uint64_t min,
                                              std::uint64_t max) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, so that value cannot pass max or wrap. With max 70 and
    // value 7, a digit 1 is refused: (70 - 1) / 10 is 6, less than 7.
    if (digit > max || value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value < min) return std::nullopt;
  return value;
}

std::optional<KeyScript> ParseKeyScript(const std::string& text, std::string& error) {
  KeyScript script;
  std::stringstream entries(text);
  std::string entry;
  std::uint64_t lastFrame = 0;
  std::set<Key> held;
  while (std::getline(entries, entry, ',')) {
    // The colon ends the frame and the last hyphen splits key from action: 2:esc-down gives 2, esc
    // and down.
    const auto colon = entry.find(':');
    const auto dash = entry.rfind('-');
    const std::optional<std::uint64_t> frame =
        colon == std::string::npos ? std::nullopt
                                   : ParseWholeNumber(std::string_view(entry).substr(0, colon), 0,
                                                      kMaxFrames - 1);
    if (!frame || dash == std::string::npos || dash < colon) {
      error = "bad key event \"" + entry + "\": expected FRAME:KEY-down or FRAME:KEY-up";
      return std::nullopt;
    }
    const std::string key = entry.substr(colon + 1, dash - colon - 1);
    const std::string action = entry.substr(dash + 1);
    const std::optional<Key> named = NamedKey(key);
    if (!named || (action != "down" && action != "up")) {
      error = "bad key event \"" + entry + "\": keys are esc, a..z, space and enter";
      return std::nullopt;
    }
    // Equal frames pass, so several events can fall on one frame, kept in the order given.
    if (*frame < lastFrame) {
      error = "key event \"" + entry + "\" out of order: it comes after frame " +
              std::to_string(lastFrame) + "; give the events in frame order";
      return std::nullopt;
    }
    const bool down = action == "down";
    if (!down && held.count(*named) == 0) {
      error = "key event \"" + entry + "\": " + key + " is released without a press before it";
      return std::nullopt;
    }
    if (down) {
      // Pressing a held key again is accepted and leaves the set as it was; one release then ends
      // it.
      held.insert(*named);
    } else {
      held.erase(*named);
    }
    lastFrame = *frame;
    script[*frame].push_back({*named, down});
  }
  return script;
}

std::optional<TimeOfDay> ParseTimeOfDay(const std::string& text, std::string& error) {
  unsigned h = 0, m = 0, s = 0, c = 0;
  char tail = 0;
  // sscanf alone would also take 1:2:3.4; the length of 11 rules that out.
  if (text.size() != 11 ||
      std::sscanf(text.c_str(), "%2u:%2u:%2u.%2u%c", &h, &m, &s, &c, &tail) != 4 || h > 23 ||
      m > 59 || s > 59 || c > 99) {
    error = "bad time of day \"" + text + "\": expected HH:MM:SS.CC";
    return std::nullopt;
  }
  return TimeOfDay{static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(m),
                   static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(c)};
}

TimeOfDay TimeOfDayAfter(TimeOfDay start, double elapsedSeconds) {
  const auto elapsed = static_cast<std::uint64_t>(std::floor(elapsedSeconds * 100.0));
  // The remainder wraps past midnight: 23:59:59.50 plus 0.75 seconds gives 00:00:00.25.
  return TimeOfDayAt(static_cast<std::uint32_t>((HundredthsOfDay(start) + elapsed) % kHundredthsPerDay));
}

}  // namespace td::render
