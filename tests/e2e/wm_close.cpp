// Does what a window manager's close button does: sends WM_DELETE_WINDOW
// to the top-level window with the given title.
//
//   wm_close TITLE
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {

// Searches depth first, testing a window's own name before its children's, so the first match on
// the way down wins. The title must match in full. Returns 0, which is no valid window, when
// nothing in the subtree matches.
Window FindByName(Display* d, Window w, const char* title) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) != 0 && name != nullptr) {
    const bool match = std::strcmp(name, title) == 0;
    XFree(name);
    if (match) return w;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n) != 0) {
    for (unsigned int i = 0; i < n && found == 0; ++i) found = FindByName(d, children[i], title);
    // Xlib allocates the child list, so it is freed at each level, after the recursion that reads
    // it.
    if (children != nullptr) XFree(children);
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wm_close TITLE\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "wm_close: cannot open the display\n");
    return 1;
  }
  const Window w = FindByName(d, DefaultRootWindow(d), argv[1]);
  if (w == 0) {
    std::fprintf(stderr, "wm_close: no window \"%s\"\n", argv[1]);
    XCloseDisplay(d);
    return 1;
  }
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  // With format 32 the data travels as longs: the protocol's atom first, then a timestamp.
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
  XCloseDisplay(d);
  return 0;
}
