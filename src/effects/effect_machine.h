// What the effects use of the emulated PC: the bus (the card's ports and
// video memory, the keyboard's port 0x60), the BIOS keystroke buffer and
// the host's request to end.
#pragma once

#include "bus/bus.h"
#include "machine/keyboard.h"
#include "machine/quit_request.h"

namespace td {

class Machine;

struct EffectMachine {
  bus::Bus& bus;
  Keyboard& keyboard;
  const QuitRequest& quit;
};

// The effects' view of the program's machine, for the main routine.
EffectMachine EffectsOn(Machine& machine);

}  // namespace td
