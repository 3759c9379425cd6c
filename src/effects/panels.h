// The scroller's panels: copying one panel column into the frame buffer, and
// the random order of the eight panels in a pass.
#pragma once

#include <array>
#include <cstdint>

#include "bus/bus.h"
#include "machine/clock.h"

namespace td {

// Panel codes and the slots of the order both run 2..9.
inline constexpr int kFirstPanel = 2;
inline constexpr int kLastPanel = 9;

// The strip the panels are drawn in: frame-buffer rows 102..199, the whole
// width. A panel is rows 2..99 of one half of a panel picture.
inline constexpr int kPanelTopRow = 102;
inline constexpr int kPanelBottomRow = 199;

// Slot 2..9 to panel code 2..9, each code once after a shuffle; entries 0
// and 1 are unused. 0 marks a slot without a code during a shuffle.
using PanelOrderTable = std::array<std::uint8_t, kLastPanel + 1>;

// Copies column `column` (0..319) of panel `code` into frame-buffer rows
// 102..199 of the same column. Codes outside 2..9 draw nothing.
void DrawPanelColumn(bus::Bus& bus, std::int16_t code, std::int16_t column);

// A new uniformly random order, the generator seeded from the time of day.
void ShufflePanels(PanelOrderTable& order, Clock& clock);

}  // namespace td
