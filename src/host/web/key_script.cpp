/*
 * Parses the key script entry by entry into two maps by frame number, giving up on the whole text
 * at the first malformed entry; empty text gives an empty script.
 */
#include "host/web/key_script.h"

#include <charconv>

namespace td::web {

std::optional<KeyScript> ParseKeyScript(std::string_view text) {
  KeyScript script;
  // The loop drops each entry with its comma, so a trailing comma would otherwise pass unnoticed.
  if (!text.empty() && text.back() == ',') return std::nullopt;  // an empty last entry
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(','), text.size());
    const std::string_view entry = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos || colon == 0 || entry.size() < colon + 3) return std::nullopt;
    const bool graphics = entry.front() == 'g';
    const char* from = entry.data() + (graphics ? 1 : 0);
    std::uint64_t frame = 0;
    const auto [at, error] = std::from_chars(from, entry.data() + colon, frame);
    // The number must fill everything up to the colon: "g120:KeyB+" gives graphics frame 120,
    // while "12x:KeyB+" is refused.
    if (from == entry.data() + colon || error != std::errc{} || at != entry.data() + colon) {
      return std::nullopt;
    }
    const char sign = entry.back();
    if (sign != '+' && sign != '-') return std::nullopt;
    (graphics ? script.byGraphicsFrame : script.byRun)[frame].push_back(
        {std::string(entry.substr(colon + 1, entry.size() - colon - 2)), sign == '+'});
  }
  return script;
}

}  // namespace td::web
