// The display layer: the only code that touches the VGA registers. Plain
// procedures over the bus, writing the adapter at once, with no state of
// their own. All assume mode 13h.
#pragma once

#include <cstdint>

#include "bus/bus.h"
#include "vga/timing.h"
#include "vga/vga_ports.h"

namespace td {

// Below the last visible scan line (399): no bottom window.
inline constexpr auto kNoSplitLine = static_cast<std::int16_t>(vga_timing::kVisibleLines);

// Sets all 256 DAC entries from BasePalette, writing the index anew for each
// entry. No retrace wait. Called once, right after the switch to mode 13h.
void UploadBasePalette(bus::Bus& bus);

// Returns once the vertical retrace is in progress; at once if it already is.
void WaitVerticalRetrace(bus::Bus& bus);

void SetDacColor(bus::Bus& bus, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                 std::uint8_t blue);

// Waits for the retrace, then sets the line compare to bits 0..8 of `line`
// (bit 9 cleared), so the split applies to the frame after the retrace.
void SetSplitLine(bus::Bus& bus, std::int16_t line);

// Low byte first, then high byte; taken over as the next retrace ends.
void SetStartAddress(bus::Bus& bus, std::uint16_t address);

// SetStartAddress(0), then SetSplitLine(kNoSplitLine): the normal display.
void ResetDisplayWindow(bus::Bus& bus);

// Sweeps the blue of entries 1 and 0 (in that order in every step) from 0 up
// to 63 and back to 0: 128 steps, 256 entry writes. Started just after the
// retrace by the title screen and the scroller; ends at (red, green, 0).
void PulseBackground(bus::Bus& bus, std::uint8_t red, std::uint8_t green);

}  // namespace td
