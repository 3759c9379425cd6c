#include "host/window/display_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace td::window {

namespace {

// Xlib's handler is one for the process, so its mark is too.
std::atomic<bool> gLost{false};
// The handler runs on the thread whose X call found the loss.
thread_local std::function<void()> tParking;

int OnIoError(Display*) {
  gLost.store(true);
  if (tParking) tParking();
  for (;;) ::pause();  // see display_loss.h: returning would end the process
}

}  // namespace

void WatchForDisplayLoss(std::function<void()> parking) {
  tParking = std::move(parking);
  // SDL loads the same libX11 (libX11.so.6) that is linked here.
  XSetIOErrorHandler(OnIoError);
}

bool DisplayLost() { return gLost.load(); }

}  // namespace td::window
