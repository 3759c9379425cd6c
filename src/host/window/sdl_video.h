// The BIOS video-mode call on a desktop: mode 13h opens an SDL2 window that
// shows the emulated VGA as a monitor would, paced to the VGA's 70.086 Hz,
// and feeds the window's key events to the emulated keyboard; mode 3 closes
// it and gives the terminal back.
#pragma once

#include <cstdint>
#include <memory>

#include "app/platform.h"
#include "display/frame.h"
#include "host/window/frame_pacer.h"
#include "machine/machine.h"

namespace td::window {

// The moments of one frame in the window, on the monotonic clock.
struct PresentTiming {
  MonoNs finished = 0;   // the VGA handed the frame over
  MonoNs presented = 0;  // the present returned
  MonoNs deadline = 0;   // when the next frame was due to begin
  MonoNs woke = 0;       // the sleep to the deadline ended: the next frame begins
  bool reanchored = false;  // the frame was late and began a new schedule
};

// Told about every presented frame; for measurements (the pacing benchmark).
// Called at the end of the frame sink, before events are gathered.
class PresentObserver {
 public:
  virtual ~PresentObserver() = default;
  virtual void framePresented(const PresentTiming& timing) = 0;
};

// Called each frame; true ends the effects (machine.requestQuit()). The
// terminal's break flag (Ctrl-C, SIGTERM, SIGHUP) in the real program.
using BreakPoll = bool (*)();

class SdlVideo final : public VideoBios, private FrameSink {
 public:
  // Created by the main routine before the first mode switch; lives until
  // the program ends. Touches no SDL until a window is needed.
  SdlVideo(Machine& machine, Console& console);
  // Closes the window and SDL, on every exit path.
  ~SdlVideo() override;
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

  // 0x13: the VGA enters mode 13h and the window opens (raised, with the
  // keyboard focus) with this object as the VGA's frame sink. An error when
  // no display can be opened. 3: the window closes, the VGA leaves mode 13h
  // and the console is cleared. Other modes are not used by the program.
  HostResult setVideoMode(std::uint8_t mode) override;

  void setBreakPoll(BreakPoll poll) { breakPoll_ = poll; }
  void setPresentObserver(PresentObserver* observer) { observer_ = observer; }
  bool windowOpen() const;

 private:
  struct Sdl;  // the SDL objects, kept out of this header

  // From the VGA, once per finished frame, while the program heads for the
  // retrace: draw and present, sleep to the deadline, gather events.
  void frameDone(const Frame& frame) override;
  HostResult openWindow();
  void closeWindow();
  void pollEvents();

  Machine& machine_;
  Console& console_;
  std::unique_ptr<Sdl> sdl_;
  FramePacer pacer_;
  BreakPoll breakPoll_ = nullptr;
  PresentObserver* observer_ = nullptr;
};

}  // namespace td::window
