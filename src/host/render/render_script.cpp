#include "render/render_script.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace td::render {

namespace {

struct NamedKey {
  const char* name;
  std::uint8_t scanCode;
  std::uint8_t character;
};

// Scan code set 1 make codes of the keys a script can name.
constexpr NamedKey kKeys[] = {
    {"esc", 0x01, 27},   {"enter", 0x1C, '\r'}, {"space", 0x39, ' '},
    {"q", 0x10, 'q'},    {"w", 0x11, 'w'},      {"e", 0x12, 'e'},    {"r", 0x13, 'r'},
    {"t", 0x14, 't'},    {"y", 0x15, 'y'},      {"u", 0x16, 'u'},    {"i", 0x17, 'i'},
    {"o", 0x18, 'o'},    {"p", 0x19, 'p'},      {"a", 0x1E, 'a'},    {"s", 0x1F, 's'},
    {"d", 0x20, 'd'},    {"f", 0x21, 'f'},      {"g", 0x22, 'g'},    {"h", 0x23, 'h'},
    {"j", 0x24, 'j'},    {"k", 0x25, 'k'},      {"l", 0x26, 'l'},    {"z", 0x2C, 'z'},
    {"x", 0x2D, 'x'},    {"c", 0x2E, 'c'},      {"v", 0x2F, 'v'},    {"b", 0x30, 'b'},
    {"n", 0x31, 'n'},    {"m", 0x32, 'm'},
};

bool ParseUnsigned(const std::string& text, std::uint64_t& value) {
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

std::optional<KeyScript> ParseKeyScript(const std::string& text, std::string& error) {
  KeyScript script;
  std::stringstream entries(text);
  std::string entry;
  while (std::getline(entries, entry, ',')) {
    const auto colon = entry.find(':');
    const auto dash = entry.rfind('-');
    std::uint64_t frame = 0;
    if (colon == std::string::npos || dash == std::string::npos || dash < colon ||
        !ParseUnsigned(entry.substr(0, colon), frame)) {
      error = "bad key event \"" + entry + "\": expected FRAME:KEY-down or FRAME:KEY-up";
      return std::nullopt;
    }
    const std::string key = entry.substr(colon + 1, dash - colon - 1);
    const std::string action = entry.substr(dash + 1);
    const NamedKey* found = nullptr;
    for (const NamedKey& k : kKeys) {
      if (key == k.name) found = &k;
    }
    if (found == nullptr || (action != "down" && action != "up")) {
      error = "bad key event \"" + entry + "\": keys are esc, a..z, space and enter";
      return std::nullopt;
    }
    if (action == "down") {
      script[frame].push_back({found->scanCode, found->character});
    } else {
      script[frame].push_back({static_cast<std::uint8_t>(found->scanCode | kBreakBit), 0});
    }
  }
  return script;
}

std::optional<TimeOfDay> ParseTimeOfDay(const std::string& text, std::string& error) {
  unsigned h = 0, m = 0, s = 0, c = 0;
  char tail = 0;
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
  const auto startCs = static_cast<std::uint64_t>(
      ((start.hours * 60u + start.minutes) * 60u + start.seconds) * 100u + start.hundredths);
  const auto elapsedCs = static_cast<std::uint64_t>(std::floor(elapsedSeconds * 100.0));
  const std::uint64_t cs = (startCs + elapsedCs) % (24u * 60u * 60u * 100u);
  return TimeOfDay{static_cast<std::uint8_t>(cs / 360000), static_cast<std::uint8_t>(cs / 6000 % 60),
                   static_cast<std::uint8_t>(cs / 100 % 60), static_cast<std::uint8_t>(cs % 100)};
}

}  // namespace td::render
