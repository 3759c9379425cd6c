#include "host/window/display_check.h"

#include <xcb/xcb.h>

#include <cstdlib>

#include "host/window/window_thread.h"

namespace td::window {

DisplayCheck::DisplayCheck() {
  // Nothing to look for: SDL's own search would only report on standard
  // error that it found nothing.
  const bool x = std::getenv("DISPLAY") != nullptr;
  const bool named = x || std::getenv("WAYLAND_DISPLAY") != nullptr ||
                     std::getenv("SDL_VIDEODRIVER") != nullptr;
  if (!named) return;
  if (x) {
    // xcb rather than Xlib: closing a connection that the server has
    // dropped meanwhile reports nothing and cannot end the program.
    held_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(held_) != 0) {
      xcb_disconnect(held_);
      held_ = nullptr;
    }
  }
  if (InitVideo()) return;
  QuitVideo();
  available_ = true;
}

DisplayCheck::~DisplayCheck() {
  if (held_ != nullptr) xcb_disconnect(held_);
}

}  // namespace td::window
