// When the window's thread wakes and when it gathers the host's events: the
// schedule of sdl_video.h's window thread as pure logic, so that tests
// drive it with made-up clocks (as frame_pacer.h's pacing).
//
// Policy:
// - On X the thread sleeps on the X connection's socket besides its wake
//   signal (window_wait.h), so it gathers the host's events as they come
//   and they reach the program when its next frame begins. It gathers them
//   right before each sleep as well: an X call (SDL's present waits for
//   the X server) may have read events into Xlib's queue, where the socket
//   no longer shows them. With nothing to do it still wakes every
//   kSafetyPump: SDL's X11 pump resets the screensaver when 30 s have
//   passed since it last did, so it does every 30 to 35 s.
// - On other video drivers (Wayland, offscreen), which give no socket, the
//   thread is "on the pump schedule": it wakes kPumpLead before each frame's
//   deadline, so the events reach that frame, and every kIdlePump when no
//   frames come (the program is between effects). A frame handed over
//   wakes it only when its sleep would end too late for that frame's pump.
// - On X it keeps to the pump schedule too while only events of no use here
//   come (the pointer moving over the window: hundreds a second, each a
//   wake-up on the socket), and watches the socket again after a pump that
//   found none or found one it acted on.
//
// Not thread-safe by itself: the window's thread keeps it under the mutex
// that the two threads share.
#pragma once

#include "host/window/frame_pacer.h"
#include "vga/timing.h"

namespace td::window {

// Before a frame's deadline, its events are gathered this long ahead.
inline constexpr MonoNs kPumpLead = 1'000'000;  // 1 ms

class WindowSchedule {
 public:
  // Between frames on other drivers, the window still answers its desktop
  // this often.
  static constexpr MonoNs kIdlePump = 50'000'000;  // 50 ms
  // A pump time this close is due: the thread pumps for it now.
  static constexpr MonoNs kPumpSlack = 200'000;  // 0.2 ms
  // On X, the longest sleep.
  static constexpr MonoNs kSafetyPump = 5'000'000'000;  // 5 s
  // The next frame's pump when it keeps to the schedule (within 1 ns).
  static constexpr MonoNs kFramePeriod = vga_timing::kFramePeriodNumNs / vga_timing::kFramePeriodDen;

  // Made by the window's thread once its window is open, before the first
  // frame is handed over: `socket` tells whether it can sleep on the X
  // connection's socket (on the pump schedule when not).
  explicit WindowSchedule(bool socket = false) : onSchedule_(!socket) {}

  // The program's thread, with each frame it hands over: the frame's
  // events are to be gathered by `pumpAt`. True when the window's thread
  // must be woken for it now (it sleeps on the pump schedule past that).
  bool frameHandedOver(MonoNs pumpAt);

  // The window's thread, each time it wakes, before it looks at its work.
  void woke(MonoNs now);

  // How the window's thread sleeps next.
  struct Sleep {
    MonoNs until;  // on the monotonic clock
    bool socket;   // woken by the X connection's socket as well
    friend bool operator==(const Sleep&, const Sleep&) = default;
  };
  // The window's thread, after it gathered the events, right before it
  // sleeps: `socket` whether it still has a socket to watch, `seen` how
  // many events the pump found, `acted` whether any of them mattered (a
  // key, the close button, the picture lost).
  Sleep sleep(MonoNs now, bool socket, int seen, bool acted);

  // Whether the last sleep (or, before any, the first) watches the socket:
  // the host's events then wake the thread as they come.
  bool onSocket() const { return !onSchedule_; }

 private:
  bool onSchedule_;
  MonoNs pumpAt_ = 0;   // the newest frame's pump time
  bool pumpDue_ = false;  // ... not pumped for yet
  MonoNs nextPump_ = 0;   // the next frame's pump, if it comes on time
  MonoNs wakeAt_ = 0;     // when the sleep ends; 0 while the thread is awake
};

}  // namespace td::window
