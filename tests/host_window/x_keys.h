// Keys sent to this process's own window through the X server, for the
// window tests on a real X display: SDL reads them from the connection as
// it reads a user's, so they wake the window's thread on its socket.
#pragma once

namespace td::window {

// Sends a press and a release of the key `keysym` (an X keysym name: "a",
// "Return") to the shown window named "TallDrifter..." of this process on
// DISPLAY, from a connection of the caller's own. Any thread; false when
// no such window is there.
bool SendKeyToOwnWindow(const char* keysym);

}  // namespace td::window
