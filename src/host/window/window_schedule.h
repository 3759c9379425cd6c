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
// - On the socket, right after a present, SDL's pump (a few reads of the
//   connection) is left out when no event waits (EventsQueued in
//   window_wait.h, one read): the socket shows what comes next. It still
//   runs every kPumpSkip, for what SDL does in its pump by the clock (the
//   screensaver, a focus change it sends late).
// - While the program sleeps across text frames, the frame after them (the
//   card's blink) comes right after the program wakes: the window's thread
//   then sleeps until kFrameWait after that wake and takes the frame when
//   it wakes, instead of being woken for it (one wake-up across cores less
//   for each blink). A frame with changed rows that comes any sooner (a
//   key's echo) wakes it as always.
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
  // After a present, SDL's pump is left out for at most this long.
  static constexpr MonoNs kPumpSkip = 500'000'000;  // 0.5 s
  // The expected frame's wake, this long after the program's.
  static constexpr MonoNs kFrameWait = 2'000'000;  // 2 ms
  // The next frame's pump when it keeps to the schedule (within 1 ns).
  static constexpr MonoNs kFramePeriod = vga_timing::kFramePeriodNumNs / vga_timing::kFramePeriodDen;

  // Made by the window's thread once its window is open, before the first
  // frame is handed over: `socket` tells whether it can sleep on the X
  // connection's socket (on the pump schedule when not).
  explicit WindowSchedule(bool socket = false) : onSchedule_(!socket) {}

  // The program's thread, with each frame it hands over at `now`: the
  // frame's events are to be gathered by `pumpAt`; `changed` whether its
  // rows changed (the window has it to draw). True when the window's thread
  // must be woken for it now: it sleeps on the pump schedule past `pumpAt`,
  // or the frame changed and its sleep does not end for an expected frame
  // within kFrameWait.
  bool frameHandedOver(MonoNs pumpAt, MonoNs now, bool changed);

  // The program's thread, as it hands over a changed frame and sleeps
  // across the frames after it until `wake`: the next frame with changed
  // rows comes right after that.
  void frameExpected(MonoNs wake) { expected_ = wake + kFrameWait; }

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

  // The window's thread, right after a present at `now`: whether it can
  // leave SDL's pump out before it sleeps; `queued` whether events wait
  // (EventsQueued). pumped() when it pumps.
  bool skipPump(MonoNs now, bool queued) const {
    return !onSchedule_ && !queued && now - pumped_ < kPumpSkip;
  }
  void pumped(MonoNs now) { pumped_ = now; }

 private:
  bool onSchedule_;
  MonoNs pumpAt_ = 0;   // the newest frame's pump time
  bool pumpDue_ = false;  // ... not pumped for yet
  MonoNs nextPump_ = 0;   // the next frame's pump, if it comes on time
  MonoNs wakeAt_ = 0;     // when the sleep ends; 0 while the thread is awake
  bool forFrame_ = false;  // ... for the expected frame
  MonoNs expected_ = 0;    // when to take the expected frame; 0: none
  MonoNs pumped_ = 0;      // the last pump
};

}  // namespace td::window
