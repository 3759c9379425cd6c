// The time of day from the operating system's wall clock, local time.
#pragma once

#include <sys/time.h>

#include <ctime>

#include "machine/clock.h"

namespace td {

class SystemClock final : public Clock {
 public:
  TimeOfDay timeOfDay() override {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return {static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_min),
            static_cast<std::uint8_t>(local.tm_sec),
            static_cast<std::uint8_t>(now.tv_usec / 10000)};
  }
};

}  // namespace td
