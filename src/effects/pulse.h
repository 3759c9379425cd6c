// The colour pulse behind the title screen and the scroller: two phases from
// which the red and green of palette entries 0 and 1 are derived.
#pragma once

#include <cstdint>

namespace td {

// Set by the title screen, carried on by the scroller; lives for the run.
struct PulseState {
  double GreenPhase = 0.0;  // radians
  double RedPhase = 0.0;    // radians
  std::int16_t PulseGreen = 0;  // 0..60
  std::int16_t PulseRed = 0;    // 0..60
};

// PulseGreen and PulseRed from the two phases.
void UpdatePulseColour(PulseState& pulse);

// Nearest integer, halves away from zero.
std::int16_t Round(double value);

}  // namespace td
