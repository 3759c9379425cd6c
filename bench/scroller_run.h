// What the measuring programs that run the demo's effects share: a clock
// that always says noon, so that the panel shuffle is the same in every
// run, and the scroller run on a machine as the program runs it.
#pragma once

#include "display/display_ops.h"
#include "effects/pulse.h"
#include "effects/scroller.h"
#include "machine/clock.h"
#include "machine/machine.h"

namespace td::bench {

class NoonClock final : public Clock {
 public:
  TimeOfDay timeOfDay() override { return {12, 0, 0, 0}; }
};

// The scroller on `machine` in mode 13h with the base palette, from its
// first frame until the machine's frame sink asks it to quit.
inline void RunScrollerOn(Machine& machine) {
  machine.vga.enterMode13h();
  UploadBasePalette(machine);
  ScrollerState scroller;
  PulseState pulse;
  NoonClock clock;
  (void)RunScroller(EffectsOn(machine), scroller, pulse, clock);
}

}  // namespace td::bench
