// The title screen: the title picture over the pulsing background.
#pragma once

#include "effects/effect_end.h"
#include "effects/pulse.h"
#include "effects/effect_machine.h"

namespace td {

// Called once by the main routine after the switch to mode 13h, the key
// flush and the palette upload. Returns once Esc has been pressed and
// released; leaves the pulse state for the scroller.
EffectEnd ShowTitleScreen(EffectMachine pc, PulseState& pulse);

}  // namespace td
