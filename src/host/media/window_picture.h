// The frame as the window shows it, drawn on the CPU into a buffer: for
// screenshots and videos, which must look like the window and cannot read
// its pixels back.
#pragma once

#include <cstdint>
#include <vector>

#include "host/scale/sharp_scale.h"
#include "vga/frame.h"

namespace td::media {

// An image of 0x00RRGGBB pixels, row-major, width per row.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

// What a window whose inside is width x height shows of `frame`: the frame
// in the monitor's 820:621 shape, centred, sharply scaled, and black bars
// around it (see host/scale/picture_geometry.h). Both sizes at least 1.
// `scaler` keeps its plan from one frame of the same size to the next.
void DrawAsWindow(const Frame& frame, int width, int height, Picture& out,
                  scale::SharpScaler& scaler);

// The size of the picture alone (no bars) in a window of width x height.
struct PictureSize {
  int width = 0, height = 0;
};
PictureSize PictureInWindow(int width, int height);

}  // namespace td::media
