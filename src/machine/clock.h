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

// Read by the panel shuffle to seed its generator. The host reads the wall
// clock; scripted runs derive it from the emulated time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay timeOfDay() = 0;
};

}  // namespace td
