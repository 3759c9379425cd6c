// The window's two ways of showing a frame (see present_path.h). Made,
// used and destroyed on the window's thread only, while the window lives.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/scale/picture_geometry.h"
#include "host/scale/sharp_scale.h"
#include "vga/frame.h"

namespace td::window {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Draws `frame` into the window (the picture centred in its 4:3 shape,
  // black bars around it) and presents it. `changedRows` has a flag for
  // each frame row that differs from the frame presented before (empty:
  // all of them); a presenter may leave the others as they are. Returns
  // the size of the picture in the window.
  virtual scale::Size present(const Frame& frame, const std::vector<std::uint8_t>& changedRows) = 0;
  // The window's pixels were lost or resized: the next present draws all
  // of them, bars included.
  virtual void invalidate() = 0;
};

// The frame's pixels, for the scaler.
scale::ConstImage FrameImage(const Frame& frame);

// Scales on the CPU into the window's surface. Needs
// SDL_HINT_FRAMEBUFFER_ACCELERATION "0" before the first present, so that
// SDL's surface is the display's own (X shared memory) and not a texture.
std::unique_ptr<Presenter> MakeSurfacePresenter(SDL_Window* window);

// SDL's renderer. With `acceptSoftware` false, returns nullptr with an
// empty `error` when the renderer turns out to draw on the CPU (the
// window then needs the surface presenter, in a window of its own: this
// one was made for GL); nullptr with the reason in `error` when it fails.
std::unique_ptr<Presenter> MakeTexturePresenter(SDL_Window* window, bool acceptSoftware,
                                                std::string& error);

// `what`, followed by SDL's own text of the last error when it has one.
std::string SdlError(const std::string& what);

}  // namespace td::window
