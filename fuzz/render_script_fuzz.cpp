// The renderer's --keys and --clock parsers on any text: a script or an
// error message naming what is wrong, never both or neither, and only
// values that exist.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/render/render_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<td::render::KeyScript> keys = td::render::ParseKeyScript(text, error);
  if (keys.has_value() == !error.empty()) std::abort();
  if (keys) {
    for (const auto& [frame, events] : *keys) {
      if (events.empty()) std::abort();
    }
  }

  error.clear();
  const std::optional<td::TimeOfDay> clock = td::render::ParseTimeOfDay(text, error);
  if (clock.has_value() == !error.empty()) std::abort();
  if (clock && (clock->hours > 23 || clock->minutes > 59 || clock->seconds > 59 || clock->hundredths > 99)) {
    std::abort();
  }
  return 0;
}
