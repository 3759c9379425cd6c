#include "effects/panels.h"

#include <random>

#include "assets/pictures.h"
#include "vga/vga_ports.h"

namespace td {

namespace {

constexpr int kHalfRows = bus::mode13h::kHeight / 2;
// Row r of a half (rows 0 and 1 are never shown) lands on frame-buffer row
// kHalfRows + r.
constexpr int kFirstRow = kPanelTopRow - kHalfRows;
constexpr int kLastRow = kPanelBottomRow - kHalfRows;

const Picture* PanelSource(std::int16_t code) {
  switch (code) {
    case 2: case 3: return &PanelPicture1;
    case 4: case 5: return &PanelPicture2;
    case 6: case 7: return &PanelPicture3;
    case 8: case 9: return &PanelPicture4;
    default: return nullptr;
  }
}

}  // namespace

void DrawPanelColumn(bus::Bus& bus, std::int16_t code, std::int16_t column) {
  const Picture* picture = PanelSource(code);
  if (picture == nullptr) return;
  const int half = code & 1;  // odd codes are bottom halves
  for (int r = kFirstRow; r <= kLastRow; ++r) {
    const auto target = static_cast<std::uint16_t>((kHalfRows + r) * mode13h::kWidth + column);
    const auto source = static_cast<std::size_t>((r + kHalfRows * half) * bus::mode13h::kWidth + column);
    bus.writeVideo(target, (*picture)[source]);
  }
}

void ShufflePanels(PanelOrderTable& order, Clock& clock) {
  const std::uint32_t seed = HundredthsOfDay(clock.timeOfDay());
  // mt19937 is fully specified and 8 divides 2^32, so the draws are uniform
  // and the same on every machine.
  std::mt19937 generator(seed);
  constexpr std::uint32_t kPanels = kLastPanel - kFirstPanel + 1;
  for (int slot = kFirstPanel; slot <= kLastPanel; ++slot) order[static_cast<std::size_t>(slot)] = 0;
  for (int code = kFirstPanel; code <= kLastPanel; ++code) {
    for (;;) {
      const std::size_t slot = kFirstPanel + generator() % kPanels;
      if (order[slot] != 0) continue;
      order[slot] = static_cast<std::uint8_t>(code);
      break;
    }
  }
}

}  // namespace td
