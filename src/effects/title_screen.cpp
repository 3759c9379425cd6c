#include "effects/title_screen.h"

#include <numbers>

#include "assets/pictures.h"
#include "display/display_ops.h"

namespace td {

namespace {

// One frame of the pulse: the sweep starts right after the retrace begins.
// False when the host has asked the effects to end.
bool PulseFrame(const EffectMachine& pc, const PulseState& pulse) {
  WaitVerticalRetrace(pc.bus);
  if (pc.quit.quitRequested()) return false;
  PulseBackground(pc.bus, static_cast<std::uint8_t>(pulse.PulseRed),
                  static_cast<std::uint8_t>(pulse.PulseGreen));
  return true;
}

}  // namespace

EffectEnd ShowTitleScreen(EffectMachine pc, PulseState& pulse) {
  // One byte at a time with no wait: the picture fills the screen from the
  // top while the beam runs.
  for (std::uint32_t i = 0; i < TitlePicture.size(); ++i) {
    pc.bus.writeVideo(static_cast<std::uint16_t>(i), TitlePicture[i]);
  }
  pulse.GreenPhase = std::numbers::pi / 2;
  pulse.RedPhase = std::numbers::pi / 2;
  UpdatePulseColour(pulse);  // green 60, red 56

  // Until Esc is down at the end of a sweep.
  do {
    if (!PulseFrame(pc, pulse)) return EffectEnd::Quit;
  } while (pc.bus.in(kKeyboardDataPort) != kScanEsc);

  while (pc.keyboard.keystrokeWaiting()) pc.keyboard.readKeystroke();

  // Until it is no longer down, so the scroller's Esc test starts false.
  do {
    if (!PulseFrame(pc, pulse)) return EffectEnd::Quit;
  } while (pc.bus.in(kKeyboardDataPort) == kScanEsc);
  return EffectEnd::Esc;
}

}  // namespace td
