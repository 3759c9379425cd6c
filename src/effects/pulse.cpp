#include "effects/pulse.h"

#include <cmath>

namespace td {

std::int16_t Round(double value) {
  // std::lround rounds halves away from zero.
  return static_cast<std::int16_t>(std::lround(value));
}

void UpdatePulseColour(PulseState& pulse) {
  pulse.PulseGreen = Round(std::sin(pulse.GreenPhase) * 30.0 + 30.0);
  pulse.PulseRed = Round((std::sin(pulse.RedPhase) * 30.0) * std::cos(pulse.RedPhase / 3.0) + 30.0);
}

}  // namespace td
