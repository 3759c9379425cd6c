// The five pictures, compiled into the program from the indexed PNG files
// in src/assets/pictures/. Each is 200 rows of 320 BasePalette indices in the
// mode 13h frame-buffer layout: pixel (x, y) is byte 320 * y + x. Index 1 is
// the background; index 0 shows the same colour; drawn pixels use 2..255.
#pragma once

#include <array>
#include <cstdint>

#include "bus/video_memory.h"

namespace td {

using Picture = std::array<std::uint8_t, bus::mode13h::kPictureBytes>;

// Copied whole by the title screen.
extern const Picture TitlePicture;
// Read one panel column at a time by the scroller: top half (rows 0..99) and
// bottom half (rows 100..199) are two independent panels.
extern const Picture PanelPicture1;
extern const Picture PanelPicture2;
extern const Picture PanelPicture3;
extern const Picture PanelPicture4;

}  // namespace td
