/*
 * Looks through the root window's direct children for this process's window, then sends it a
 * made-up key press and release. Each call opens its own display connection and closes it again,
 * so no state is kept between calls. The window and the keycode are both looked up before anything
 * is sent, and if either is missing no event goes out.
 */
#include "x_keys.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace td::window {

namespace {

// The window of this process: _NET_WM_PID (set by SDL), mapped, and named
// as the program names its window. Top-level: the test's X server has no
// window manager to reparent it.
Window FindOwnWindow(Display* display) {
  // True means the atom is not created: if it doesn't exist yet, no window can carry the property.
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
  if (pidAtom == None) return None;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
    return None;
  }
  Window found = None;
  for (unsigned i = 0; i < count && found == None; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Xlib hands back format 32 items as unsigned longs, even where a long has 64 bits, hence the
    // cast.
    const bool ours = XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL,
                                         &type, &format, &items, &after, &data) == Success &&
                      type == XA_CARDINAL && format == 32 && items == 1 &&
                      *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(getpid());
    if (data != nullptr) XFree(data);
    if (!ours) continue;
    XWindowAttributes attributes{};
    char* name = nullptr;
    // Only the first 11 characters count, so a title such as "TallDrifter - Esc: go on" matches
    // too.
    if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
        attributes.map_state == IsViewable && XFetchName(display, children[i], &name) != 0 &&
        name != nullptr && std::strncmp(name, "TallDrifter", 11) == 0) {
      found = children[i];
    }
    if (name != nullptr) XFree(name);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

bool SendKeyToOwnWindow(const char* keysym) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const Window window = FindOwnWindow(display);
  const KeySym sym = XStringToKeysym(keysym);
  // Keycode 0 means that no key yields this keysym. The modifier state stays zero below, so "A"
  // arrives as an unshifted "a".
  const KeyCode code = sym != NoSymbol ? XKeysymToKeycode(display, sym) : 0;
  if (window != None && code != 0) {
    for (const int type : {KeyPress, KeyRelease}) {
      XEvent event{};
      XKeyEvent& key = event.xkey;
      key.type = type;
      key.display = display;
      key.window = window;
      key.root = DefaultRootWindow(display);
      key.subwindow = None;
      key.time = CurrentTime;
      key.x = key.y = key.x_root = key.y_root = 1;
      key.keycode = code;
      key.same_screen = True;
      XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }
    // Returns once the server has processed both events, not once the window's thread has read
    // them.
    XSync(display, False);
  }
  XCloseDisplay(display);
  return window != None && code != 0;
}

}  // namespace td::window
