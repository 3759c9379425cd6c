#include "effects/panels.h"

#include <random>

#include "assets/pictures.h"

namespace td {

namespace {

constexpr int kWidth = 320;
constexpr int kFirstRow = 2;   // rows 0 and 1 of each half are never shown
constexpr int kLastRow = 99;
constexpr int kTargetRowBase = 100;  // half-row r lands on frame-buffer row 100 + r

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

void DrawPanelColumn(Bus& bus, std::int16_t code, std::int16_t column) {
  const Picture* picture = PanelSource(code);
  if (picture == nullptr) return;
  const int half = code & 1;  // odd codes are bottom halves
  for (int r = kFirstRow; r <= kLastRow; ++r) {
    const auto target = static_cast<std::uint16_t>((kTargetRowBase + r) * kWidth + column);
    const auto source = static_cast<std::size_t>((r + 100 * half) * kWidth + column);
    bus.writeVideo(target, (*picture)[source]);
  }
}

void ShufflePanels(PanelOrderTable& order, Clock& clock) {
  const TimeOfDay t = clock.timeOfDay();
  const std::uint32_t seed =
      ((t.hours * 60u + t.minutes) * 60u + t.seconds) * 100u + t.hundredths;
  // mt19937 is fully specified and 8 divides 2^32, so the draws are uniform
  // and the same on every machine.
  std::mt19937 generator(seed);
  for (int slot = 2; slot <= 9; ++slot) order[static_cast<std::size_t>(slot)] = 0;
  for (std::uint8_t code = 2; code <= 9; ++code) {
    for (;;) {
      const std::size_t slot = 2 + generator() % 8;
      if (order[slot] != 0) continue;
      order[slot] = code;
      break;
    }
  }
}

}  // namespace td
