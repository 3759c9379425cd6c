// How the window's thread sleeps until it has work, and wakes for nothing
// else: ppoll() on an eventfd that the program's thread signals (a frame
// with changed rows, a fullscreen toggle, the stop) and, on X, on the X
// connection's socket as well, so that the desktop's events (keys, expose,
// resize, close) wake it as they come. Linux (eventfd, ppoll). The same
// the other way round: the program's thread, sleeping across text frames,
// waits on one that the window's thread signals when it gathers keys,
// with the break's descriptor as the socket (WindowThread::awaitEvents).
#pragma once

#include "host/window/frame_pacer.h"

struct SDL_Window;

namespace td::window {

class WindowWait {
 public:
  // Made by the program's thread before the window's thread starts; ok()
  // tells whether the eventfd could be made.
  WindowWait();
  ~WindowWait();
  WindowWait(const WindowWait&) = delete;
  WindowWait& operator=(const WindowWait&) = delete;
  bool ok() const { return signal_ >= 0; }

  // Any thread: the window thread's wait returns, now or, when it is not
  // waiting, at the start of its next wait.
  void signal();

  // The window's thread, before its waits: a socket to wait on besides the
  // signal (-1: none).
  void watch(int socket) { socket_ = socket; }
  bool watching() const { return socket_ >= 0; }

  // The window's thread: sleeps until signalled, the watched socket has
  // data (unless `withSocket` is false), or `until` on the monotonic clock
  // (at once if it has passed), and clears the signal. A socket that
  // reports an error or its end is watched no more (watching() turns
  // false), so that a dead connection cannot make every wait return at once.
  void wait(MonoNs until, bool withSocket = true);

 private:
  int signal_ = -1;  // the eventfd
  int socket_ = -1;
};

// The socket of the X connection that `window` belongs to; -1 on other
// video drivers (Wayland, offscreen).
int DisplaySocket(SDL_Window* window);

// Whether events wait to be gathered: in SDL's queue, in Xlib's (read
// there by an X call, such as a present's XSync, so that the socket no
// longer shows them) or on the socket (one read that does not wait, and no
// flush). True on other video drivers. The window's thread.
bool EventsQueued(SDL_Window* window);

}  // namespace td::window
