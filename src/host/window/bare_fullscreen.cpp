#include "host/window/bare_fullscreen.h"

// Xlib's types and macros (None, Status, ...) stay in this file.
#include <SDL_syswm.h>

namespace td::window {

namespace {

// The window named in `property` of `w`, or None.
::Window WindowProperty(Display* display, ::Window w, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  ::Window found = None;
  if (XGetWindowProperty(display, w, property, 0, 1, False, XA_WINDOW, &type, &format, &items,
                         &after, &data) == Success &&
      type == XA_WINDOW && format == 32 && items == 1) {
    found = *reinterpret_cast<::Window*>(data);
  }
  if (data != nullptr) XFree(data);
  return found;
}

// For the window-manager check alone: a window named by a stale property
// may be gone (BadWindow), which means no window manager.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool HasWindowManager(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  // The root names a window that names itself (EWMH): a window manager
  // that has gone may leave the root's property, naming a window that is
  // gone too. X errors are handled by the process's one error handler, so
  // it is swapped for this check only, on the thread that owns the
  // connection, with the requests before and after it flushed.
  XSync(display, False);
  const XErrorHandler before = XSetErrorHandler(IgnoreXError);
  const ::Window root = DefaultRootWindow(display);
  const ::Window child = WindowProperty(display, root, check);
  const bool running = child != None && WindowProperty(display, child, check) == child;
  XSync(display, False);
  XSetErrorHandler(before);
  return running;
}

void BareFullscreen::enter(SDL_Window* window) {
  SDL_GetWindowPosition(window, &before_.x, &before_.y);
  SDL_GetWindowSize(window, &before_.w, &before_.h);
  SDL_Rect screen{0, 0, before_.w, before_.h};
  SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &screen);
  SDL_SetWindowPosition(window, screen.x, screen.y);
  SDL_SetWindowSize(window, screen.w, screen.h);
  SDL_RaiseWindow(window);
  active_ = true;
}

void BareFullscreen::leave(SDL_Window* window) {
  SDL_SetWindowSize(window, before_.w, before_.h);
  SDL_SetWindowPosition(window, before_.x, before_.y);
  active_ = false;
}

}  // namespace td::window
