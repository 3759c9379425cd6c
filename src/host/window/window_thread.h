// The window's thread and what it shares with the program's thread (see
// sdl_video.h for the two threads' roles). The public operations are the
// program thread's (SdlVideo's); everything of SDL video (window, renderer,
// event pump) runs on the window's thread only, which sleeps until it has
// work (window_schedule.h), draws and presents the newest frame handed
// over whose rows changed, and gathers the host's events.
//
// Presenting (the policy for the host's refresh):
// The renderer is created without vsync, so a present hands the frame over
// and returns at once; the program's speed comes from the pacer's deadlines
// alone and a 60 Hz display can never slow it down. The window's thread
// presents every changed frame it is handed as soon as it can (the text
// screen's blink after a sleep across as it wakes for it by itself, see
// window_schedule.h); the display (through the compositor, or the X
// server) shows the newest frame presented at each of its refreshes: at
// 60 Hz about one frame in seven is never seen; at 70 Hz or more, or with
// variable refresh, every frame is.
// When drawing takes longer than a frame (a slow software renderer), the
// window skips to the newest frame and the program is not held up. Without
// a compositor a refresh may tear between two frames, as on a monitor fed
// at another rate; that is accepted for exact pacing.
//
// A frame identical to the picture on screen (the title screen, most of a
// scroller pass's end) does not even wake the window's thread; the
// window's pixels are drawn anew only when they were lost (exposed,
// resized), at once.
#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/platform.h"
#include "host/window/bare_fullscreen.h"
#include "host/scale/picture_geometry.h"
#include "host/window/frame_pacer.h"
#include "host/window/window_schedule.h"
#include "host/window/window_wait.h"
#include "vga/frame.h"

namespace td::window {

class Presenter;
class PresentObserver;

// A key event as SDL gave it, for the program's thread.
struct SdlKeyEvent {
  SDL_Scancode code;
  bool pressed;
  bool repeat;
  std::uint16_t mod;
  MonoNs at = 0;  // gathered by the window's thread then
};

class WindowThread {
 public:
  // Starts the thread and returns once the window is open, or with the
  // reason it could not be opened (the thread has then ended, or is left
  // parked when the display was lost while the window opened).
  static HostResult Open(PresentObserver* observer, std::unique_ptr<WindowThread>& out);

  // Closes the window and ends the thread; once the display is lost
  // (display_loss.h), before or while the thread closes, the thread is
  // left parked and SDL video untouched.
  ~WindowThread();
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;

  // The newest finished frame, to be shown; the events are gathered once
  // more by `pumpAt` when the window's thread has no socket to sleep on.
  // Called with every frame the card finishes while the window is open, so
  // the card's changed rows (against the frame before) are the rows that
  // differ from the frame handed over before: only those are copied (and
  // marked), and an unchanged picture costs nothing and does not wake the
  // window's thread. True when rows changed. `sleepsUntil` (0: no such
  // sleep): the program's thread sleeps across the frames after this one
  // until then, and the frame after them changes rows as this one did
  // (window_schedule.h).
  bool handOver(const Frame& frame, MonoNs pumpAt, MonoNs sleepsUntil = 0);

  // Moves the key events gathered up to `until` that no call took yet
  // into `out`, in order; later ones wait for a later call. True when the
  // window was asked to close.
  bool takeEvents(std::vector<SdlKeyEvent>& out, MonoNs until);

  // For the program's thread while it sleeps across frames: whether the
  // window's thread wakes as soon as the host's events come (it sleeps on
  // the X connection's socket, see window_schedule.h); while it does not,
  // a sleep could miss a key's frame.
  bool wakesForEvents();
  // The program's thread: sleeps until `until`, a key event or the close
  // is gathered that no call took yet, the window's thread stops waking
  // for events (wakesForEvents), or `fd` (-1: none) is readable; it may
  // return earlier. True when it returns for one of the window's reasons,
  // then or before the sleep.
  bool awaitEvents(MonoNs until, int fd);

  // The size of the picture in the window when it was last drawn.
  scale::Size pictureSize() const;

  // Fullscreen on the desktop's screen, or back to the window.
  void toggleFullscreen();

  // The window's title from now on (UTF-8); set on the window's thread
  // before it sleeps again.
  void setTitle(std::string title);

 private:
  explicit WindowThread(PresentObserver* observer);

  void run();
  // Until the thread has ended, or is parked for good; true when it ended.
  bool awaitEnd();
  void loop();
  HostResult open();
  HostResult createWindow();
  void close();
  // Alt+Enter on the window's thread: SDL's fullscreen where a window
  // manager makes it, the window covering the screen where none runs.
  static void switchFullscreen(SDL_Window* window, BareFullscreen& bare);
  // The picture's size for pictureSize().
  void showPicture(scale::Size size);
  // All of SDL's events; returns how many there were.
  int pump(std::vector<SdlKeyEvent>& gathered, bool& closeRequested);

  PresentObserver* const observer_;
  std::thread thread_;

  std::atomic<std::uint64_t> picture_{0};  // width << 32 | height

  WindowWait wait_;  // signalled by the program's thread, waited on by the window's
  WindowWait eventsWait_;  // the other way round (awaitEvents)
  int awaitFd_ = -1;       // what eventsWait_ watches besides; the program's thread only

  // Shared, under mutex_.
  std::mutex mutex_;
  std::unique_ptr<Frame> pending_;  // the newest frame handed over
  bool primed_ = false;             // pending_ holds a frame
  std::vector<std::uint8_t> pendingRows_;  // its rows changed since the window took one
  bool pendingChanged_ = false;            // any of them: the window has a frame to draw
  std::vector<std::uint8_t> staleRows_;    // its rows older than shown_'s (after a swap)
  WindowSchedule schedule_;
  bool toggle_ = false;
  std::string title_;
  bool titleChanged_ = false;
  bool stop_ = false;
  // What the program's thread waits for (settled_): the opening's result,
  // the thread's end, or its parking by the display's loss.
  std::condition_variable settled_;
  std::optional<HostResult> opened_;
  bool ended_ = false;
  bool parked_ = false;
  std::vector<SdlKeyEvent> events_;
  bool closeRequested_ = false;

  // The window's thread only.
  std::unique_ptr<Frame> shown_;  // the picture in the window, with the newest frame's fields
  bool lost_ = false;             // the window's pixels need drawing anew
  std::vector<std::uint8_t> changedRows_;  // of shown_, since the last frame taken
  bool videoInitialised_ = false;
  SDL_Window* window_ = nullptr;
  BareFullscreen bare_;
  std::unique_ptr<Presenter> presenter_;
};

// SDL video on the calling thread, with a driver that shows something;
// drivers without a display ("offscreen", "dummy") serve only when asked
// for by name (SDL_VIDEODRIVER, as tests do). On an error SDL video is not
// left initialised. For the window's thread, and for the display check
// (display_check.h).
HostResult InitVideo();
// Only the video subsystem: the music's SDL audio may still be playing.
void QuitVideo();

}  // namespace td::window
