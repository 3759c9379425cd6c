#include "host/window/display_loss.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace td::window {

namespace {

// Xlib's handler is one for the process, so its mark is too.
std::atomic<bool> gLost{false};

int OnIoError(Display*) {
  gLost.store(true);
  for (;;) ::pause();  // see display_loss.h: returning would end the process
}

}  // namespace

void WatchForDisplayLoss() {
  // SDL loads the same libX11 (libX11.so.6) that is linked here.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) XSetIOErrorHandler(OnIoError);
}

bool DisplayLost() { return gLost.load(); }

}  // namespace td::window
