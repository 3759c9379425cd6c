/*
 * Runs the scroller one frame per turn of a loop paced by the vertical retrace. Each frame sets
 * the split and start address, sweeps the background colour, then draws four new columns into the
 * strip. The register writes come first so that they fall close to the retrace, ahead of the
 * slower drawing. A pass ends when the scroll address runs out, which picks the next motion curve
 * and a new panel order.
 */
#include "effects/scroller.h"

#include <cmath>
#include <numbers>

#include "display/display_ops.h"

namespace td {

namespace {

constexpr std::int16_t kFirstScrollAddress = 3602;
constexpr std::int16_t kLastScrollAddress = 4322;  // 721 frames a pass
constexpr std::int16_t kBlankSlot = kLastPanel + 1;
// One step of the start address moves a mode 13h picture by four pixels, so four columns a frame
// keep pace. The nine slots of 320 columns take 720 frames.
constexpr int kColumnsPerFrame = 4;

void BlankColumn(bus::Bus& bus, std::int16_t column) {
  for (int row = kPanelTopRow; row <= kPanelBottomRow; ++row) {
    bus.writeVideo(static_cast<std::uint16_t>(row * mode13h::kWidth + column), 0);
  }
}

}  // namespace

std::int16_t VerticalOffsetFor(std::int16_t mode, double phi) {
  switch (mode) {
    case 0:  // 50 sin 2phi
      return Round((std::sin(phi) * 100.0) * std::cos(phi));
    case 1:  // 90 u cos u, u = sin phi
      return Round((std::sin(phi) * 90.0) * std::cos(std::sin(phi)));
    default:  // 45 at sin phi = 0 (lowest), -45 at |sin phi| = 1
      return static_cast<std::int16_t>(45 - Round(std::fabs(std::sin(phi) * 90.0)));
  }
}

EffectEnd RunScroller(EffectMachine pc, ScrollerState& s, PulseState& pulse, Clock& clock) {
  s.ScrollAddress = kFirstScrollAddress;
  s.NextColumn = 0;
  s.CurrentSlot = kFirstPanel;
  s.MotionPhase = -3.0 * std::numbers::pi / 4.0;
  s.MotionMode = 0;
  ShufflePanels(s.PanelOrder, clock);

  for (;;) {
    s.VerticalOffset = VerticalOffsetFor(s.MotionMode, s.MotionPhase);
    if (s.VerticalOffset < -50) s.VerticalOffset = -50;

    // The retrace wait inside SetSplitLine paces the loop.
    s.SplitLine = static_cast<std::int16_t>(2 * s.VerticalOffset + 299);
    SetSplitLine(pc.bus, s.SplitLine);
    if (pc.quit.quitRequested()) return EffectEnd::Quit;
    // A positive offset lowers the strip by starting the display earlier in memory. The difference
    // can be negative, and the cast then wraps it modulo 65536.
    SetStartAddress(pc.bus, static_cast<std::uint16_t>(s.ScrollAddress - mode13h::kStartUnitsPerRow *
                                                                               s.VerticalOffset));

    s.MotionPhase += 0.01;
    ++s.ScrollAddress;
    if (s.ScrollAddress > kLastScrollAddress) {
      s.NextColumn = 0;
      s.ScrollAddress = kFirstScrollAddress;
      for (int i = 0; i < 5; ++i) WaitVerticalRetrace(pc.bus);
      if (++s.MotionMode > 2) s.MotionMode = 0;
      s.CurrentSlot = kFirstPanel;
      ShufflePanels(s.PanelOrder, clock);
    }

    // The sweep uses the colour computed in the previous frame; the first one uses what the title
    // screen left in `pulse`.
    PulseBackground(pc.bus, static_cast<std::uint8_t>(pulse.PulseRed),
                    static_cast<std::uint8_t>(pulse.PulseGreen));
    UpdatePulseColour(pulse);
    pulse.GreenPhase += 0.005;
    pulse.RedPhase += 0.0025;

    for (int i = 0; i < kColumnsPerFrame; ++i) {
      // The blank slot, 10, lies past the end of PanelOrder, so it must be caught before the
      // lookup.
      if (s.CurrentSlot < kBlankSlot) {
        DrawPanelColumn(pc.bus, s.PanelOrder[static_cast<std::size_t>(s.CurrentSlot)],
                        s.NextColumn);
      } else {
        BlankColumn(pc.bus, s.NextColumn);
      }
      ++s.NextColumn;
    }
    // 320 is a multiple of four, so a slot always ends exactly on a frame boundary and no frame
    // draws across two slots.
    if (s.NextColumn >= mode13h::kWidth) {
      s.NextColumn = 0;
      if (++s.CurrentSlot > kBlankSlot) s.CurrentSlot = kFirstPanel;
    }

    if (pc.bus.in(kKeyboardDataPort) == kScanEsc) return EffectEnd::Esc;
  }
}

}  // namespace td
