// Whether a window can be opened: a display that SDL reaches with a driver
// that shows something. Made once by main, to choose the text screen, and
// kept while the program runs.
//
// An X server resets when its last client leaves (Xorg's and Xvfb's
// default: a kiosk, a bare server, a session started with xinit) and
// closes the connections that arrive while it resets. SDL's check opens
// its connections and closes them again; on a server with no other client
// that would reset it just as the window's thread connects, and the window
// would find no display ("SDL found only its offscreen driver"). So the
// check first opens a connection of its own and holds it for as long as
// it lives: the server keeps a client from the check until the window's
// thread has its own.
#pragma once

struct xcb_connection_t;

namespace td::window {

class DisplayCheck {
 public:
  // Checks; SDL video is shut down again before it returns.
  DisplayCheck();
  // Lets the X server go.
  ~DisplayCheck();
  DisplayCheck(const DisplayCheck&) = delete;
  DisplayCheck& operator=(const DisplayCheck&) = delete;

  bool available() const { return available_; }

 private:
  xcb_connection_t* held_ = nullptr;  // to the X server in DISPLAY, if any
  bool available_ = false;
};

}  // namespace td::window
