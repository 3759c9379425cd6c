// Fullscreen where no window manager would do it: a bare X server (a
// kiosk, a session of this program alone). SDL asks the window manager
// for fullscreen (_NET_WM_STATE) and, without one, lays its surface out
// for the screen while the X window keeps its size; so there the window
// is moved and sized to cover the screen itself, and put back after.
// For the window's thread (window_thread.cpp), at each Alt+Enter.
#pragma once

#include <SDL.h>

namespace td::window {

// Whether a window manager runs for `window`'s X screen (EWMH's
// _NET_SUPPORTING_WM_CHECK); true on other video drivers, whose desktops
// always have one.
bool HasWindowManager(SDL_Window* window);

// Covers the screen with `window`, or gives it back the place and size it
// had before, on a server without a window manager.
class BareFullscreen {
 public:
  bool active() const { return active_; }
  void enter(SDL_Window* window);
  void leave(SDL_Window* window);

 private:
  bool active_ = false;
  SDL_Rect before_{};  // the window's place and size before enter()
};

}  // namespace td::window
