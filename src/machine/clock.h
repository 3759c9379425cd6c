// The time of day from the operating system, as DOS gives it.
#pragma once

#include <cstdint>

namespace td {

struct TimeOfDay {
  std::uint8_t hours = 0;
  std::uint8_t minutes = 0;
  std::uint8_t seconds = 0;
  std::uint8_t hundredths = 0;
  friend constexpr bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

inline constexpr std::uint32_t kHundredthsPerDay = 24u * 60u * 60u * 100u;

// Hundredths of a second since midnight, 0..kHundredthsPerDay - 1, and back.
constexpr std::uint32_t HundredthsOfDay(const TimeOfDay& t) {
  return ((t.hours * 60u + t.minutes) * 60u + t.seconds) * 100u + t.hundredths;
}
constexpr TimeOfDay TimeOfDayAt(std::uint32_t hundredths) {
  return {static_cast<std::uint8_t>(hundredths / 360000), static_cast<std::uint8_t>(hundredths / 6000 % 60),
          static_cast<std::uint8_t>(hundredths / 100 % 60), static_cast<std::uint8_t>(hundredths % 100)};
}

// Read by the panel shuffle to seed its generator. The host reads the wall
// clock; scripted runs derive it from the emulated time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay timeOfDay() = 0;
};

}  // namespace td
