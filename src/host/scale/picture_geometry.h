// Where the VGA picture goes in the window, and how it is scaled.
//
// A monitor shows mode 13h 4:3: 320 x 200 pixels, each 1.2 times as tall as
// wide, that is 400 scan lines of 0.6 pixel widths. The frame with its
// overscan border (328 x 414 scan lines) is therefore 328 x 248.4 pixel
// widths, the aspect ratio 820 : 621. Text mode's frame (738 x 414: 720
// dots with 9 of border on each side) has the same shape.
//
// Sharp scaling: the frame is first enlarged by whole factors with nearest
// neighbour (each frame pixel a block of equal size), to the largest size
// that still fits in the target, then filtered linearly to the target. Pixel
// edges stay crisp, rows stay even, and the linear step blurs at most one
// output pixel per edge.
#pragma once

#include <algorithm>
#include <cstdint>

#include "vga/frame.h"

namespace td::scale {

inline constexpr int kAspectWidth = 820;
inline constexpr int kAspectHeight = 621;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
  int w = 0, h = 0;
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

// The window's inner size for a whole multiple of the picture: n output
// pixels across per VGA pixel column, the height of the 4:3 shape rounded
// up, so that the picture fills the width exactly.
constexpr Size WindowSizeForMultiple(int n) {
  const int w = Frame::kWidth * n;
  return {w, (w * kAspectHeight + kAspectWidth - 1) / kAspectWidth};
}

// Room left for the window frame and title bar around the inner size.
inline constexpr int kDecorationAllowance = 48;

// The largest whole multiple whose window fits in the usable desktop area
// with room for its decorations; at least 1. 1920 x 1080 gives 4
// (1312 x 994: the 320 x 200 picture at 1280 x 960 plus its border).
constexpr int DefaultMultiple(int usableW, int usableH) {
  int n = 1;
  while (true) {
    const Size s = WindowSizeForMultiple(n + 1);
    if (s.w + kDecorationAllowance > usableW || s.h + kDecorationAllowance > usableH) break;
    ++n;
  }
  return n;
}

// The largest 820:621 rectangle in an output of w x h, centred; the rest
// is black bars.
constexpr Rect FitPicture(int outW, int outH) {
  Rect r;
  if (std::int64_t{outW} * kAspectHeight <= std::int64_t{outH} * kAspectWidth) {
    r.w = outW;
    r.h = static_cast<int>((std::int64_t{outW} * kAspectHeight + kAspectWidth / 2) / kAspectWidth);
  } else {
    r.h = outH;
    r.w = static_cast<int>((std::int64_t{outH} * kAspectWidth + kAspectHeight / 2) / kAspectHeight);
  }
  r.w = std::clamp(r.w, 1, std::max(outW, 1));
  r.h = std::clamp(r.h, 1, std::max(outH, 1));
  r.x = (outW - r.w) / 2;
  r.y = (outH - r.h) / 2;
  return r;
}

// The nearest-neighbour stage for a picture of w x h from a frame of
// frameW x frameH (mode 13h's, or text mode's): whole factors per axis, at
// least 1 (a picture smaller than the frame is only filtered).
constexpr Size IntegerStage(int pictureW, int pictureH, int frameW = Frame::kWidth,
                            int frameH = Frame::kHeight) {
  return {frameW * std::max(1, pictureW / frameW), frameH * std::max(1, pictureH / frameH)};
}

}  // namespace td::scale
