// The main routine: the start-up dialogue, the music, the two effects and
// the way back, over the platform interfaces, so that the program, the
// scripted renderer and the tests run the same code.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "app/platform.h"
#include "effects/pulse.h"
#include "effects/scroller.h"
#include "machine/clock.h"
#include "machine/machine.h"

namespace td {

struct Platform {
  Console& console;
  VideoBios& video;
  Player& player;
  // Host error messages, one line each.
  std::ostream& errors;
  const BreakFlag& breaks;
};

// The main routine's variables; all 0 when the program starts.
struct ProgramVariables {
  std::uint16_t OutputDevice = 0;
  std::int16_t MixRate = 0;
  std::int16_t PlayStatus = 0;
  std::uint16_t SkipVolumeSlides = 0;
  std::uint16_t RepeatMode = 0;
  std::string ModuleFileName;
};

inline constexpr const char* kAbortLine = "Internal Error occured! Program aborted.";

// Drops typed-ahead input: the terminal's and the emulated keystroke buffer.
void FlushKeys(Console& console, Machine& machine);

// Runs the program once, steps 1 to 23, and returns its exit code: 0 at the
// normal end, 1 after a bad player status or a host error, 130 after a
// break. Every way out after the music started passes through PlayerStop.
// The caller owns the effects' state so that it can watch it while the
// effects run.
int RunMainSequence(Platform& platform, Machine& machine, Clock& clock, PulseState& pulse,
                    ScrollerState& scroller, ProgramVariables& vars);

}  // namespace td
