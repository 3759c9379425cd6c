// The sine-wave scroller: eight panels and a blank slot scrolling from right
// to left, the strip moving up and down by the CRTC start address and hiding
// what lies below it with the line-compare split.
#pragma once

#include <cstdint>

#include "effects/effect_end.h"
#include "effects/effect_machine.h"
#include "effects/panels.h"
#include "effects/pulse.h"
#include "machine/clock.h"

namespace td {

struct ScrollerState {
  std::int16_t ScrollAddress = 0;  // 3602..4322, +1 per frame
  std::int16_t NextColumn = 0;     // 0..319
  std::int16_t CurrentSlot = 0;    // 2..9 panels, 10 the blank slot
  std::int16_t MotionMode = 0;     // 0, 1, 2
  double MotionPhase = 0.0;        // radians, +0.01 per frame
  std::int16_t VerticalOffset = 0;  // -50..50
  std::int16_t SplitLine = 0;       // 199..399
  PanelOrderTable PanelOrder{};
};

// The strip's offset in display rows for a motion curve and phase, before
// the limit at -50: mode 0 a plain sine, mode 1 with a double peak at each
// turn, mode 2 a bounce.
std::int16_t VerticalOffsetFor(std::int16_t mode, double phi);

// Called once by the main routine after the title screen and the clear of
// the frame buffer. Runs until Esc is pressed (tested at the end of each
// frame) or the host asks the effects to end.
EffectEnd RunScroller(EffectMachine pc, ScrollerState& scroller, PulseState& pulse, Clock& clock);

}  // namespace td
