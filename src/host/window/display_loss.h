// The X server gone while the window is open (killed, or the session
// ended). Xlib's default I/O error handler ends the process on the spot,
// before the exit path: a recording would be left without its end (an
// .mkv without duration, a WAV header saying 0 s). Our handler instead
// marks the loss and parks the thread that found it, the window's thread
// (it makes every X call, holding Xlib's lock), for good: Xlib would end
// the process if the handler returned. The program's thread sees the mark
// at its next frame, ends the effects, finishes the recordings from what
// is queued (they need no display) and leaves by the exit path; the
// window's thread is then left behind, never joined, as the process ends.
#pragma once

#include <functional>

namespace td::window {

// On the window's thread, before SDL video starts (the X server may go
// while SDL connects): installs the handler, which only an Xlib connection
// calls. `parking` runs on this thread when the handler is about to park
// it, so that whoever waits for the thread learns it will not come back
// (the window may not even be open yet); it holds for the thread's life.
void WatchForDisplayLoss(std::function<void()> parking);

// Whether the X connection was lost. Asked by the program's thread once a
// frame, and when the window closes.
bool DisplayLost();

// The line for standard error.
inline constexpr const char* kDisplayLostMessage =
    "the display is gone: the X server closed the connection";

}  // namespace td::window
