// How much sound goes with each VGA frame: mix rate / 70.086 samples, so
// that the sound of a recording and its pictures stay in step exactly.
#pragma once

#include <cstdint>

#include "vga/vga.h"

namespace td {

// Samples due by the end of frame n (frames counted from 0): counted
// exactly as (n + 1) * mixRate * dotsPerFrame / dotClock, rounded down.
constexpr std::uint64_t SamplesDue(std::uint64_t n, std::uint64_t rate) {
  return (n + 1) * rate * std::uint64_t{vga_timing::kDotsPerFrame} /
         static_cast<std::uint64_t>(vga_timing::kDotClockHz);
}

}  // namespace td
