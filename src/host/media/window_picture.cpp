/*
 * Draws a frame into a CPU buffer the size of a window's inside; the rectangle from FitPicture
 * decides where the scaled picture lands and how large it is.
 */
#include "host/media/window_picture.h"

#include <cassert>

#include "host/scale/picture_geometry.h"
#include "host/scale/sharp_scale.h"

namespace td::media {

PictureSize PictureInWindow(int width, int height) {
  const scale::Rect fit = scale::FitPicture(width, height);
  return {fit.w, fit.h};
}

void DrawAsWindow(const Frame& frame, int width, int height, Picture& out,
                  scale::SharpScaler& scaler) {
  assert(width >= 1 && height >= 1);
  const scale::Rect fit = scale::FitPicture(width, height);
  if (out.width != width || out.height != height) {
    // The bars stay black from one frame to the next.
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  }
  const scale::ConstImage from{frame.pixels.data(), frame.width, frame.height, frame.width};
  // The target starts at the picture's top-left pixel but keeps the full width as its row stride,
  // so the scaler steps over the bars.
  const scale::Image to{out.pixels.data() + static_cast<std::size_t>(fit.y) * width + fit.x, fit.w,
                         fit.h, width};
  scaler.scale(from, to);
}

}  // namespace td::media
