// The BIOS video-mode call on a desktop: mode 13h opens an SDL2 window that
// shows the emulated VGA as a monitor would, paced to the VGA's 70.086 Hz,
// and feeds the window's key events to the emulated keyboard; mode 3 closes
// it and gives the terminal back. Started without a terminal, the window
// shows the card's text mode as well: it opens at the first mode 3 and
// stays through both switches, as a PC's one screen did.
//
// Two threads. The program's thread runs the emulated machine; in the frame
// sink it hands each finished frame over, sleeps to the frame's deadline
// (see frame_pacer.h) and takes the key events gathered meanwhile. While
// the text screen only waits for a key, it sleeps across the frames that
// change nothing (to the card's next blink), woken by a key, the close or
// a break, and then runs them at once; each frame run so takes only the
// keys that came before its deadline, so the keys reach the frames they
// would have reached had it woken for every frame. The
// window's thread owns everything of SDL video (window, renderer, event
// pump): it sleeps until it has work, draws and presents the newest frame
// handed over whose rows changed, and gathers the host's events. It never
// touches the machine, so drawing, however slow, never delays the program:
// a frame the window had no time for is not shown, and the program goes on
// at 70.086 Hz.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform.h"
#include "host/window/frame_pacer.h"
#include "host/window/present_observer.h"
#include "host/window/window_title.h"
#include "machine/machine.h"
#include "vga/frame.h"

namespace td::capture {
class Capture;
}

namespace td::window {

class KeyTranslator;
class WindowThread;

// Where text mode is shown: the terminal, or the window (the card's text
// mode, for a program started without a terminal).
enum class TextScreen { Terminal, Window };

class SdlVideo final : public VideoBios, private FrameSink {
 public:
  // Created by the main routine before the first mode switch; lives until
  // the program ends. Touches no SDL until a window is needed.
  SdlVideo(Machine& machine, Console& console, TextScreen textScreen = TextScreen::Terminal);
  // Closes the window and SDL video, on every exit path.
  ~SdlVideo() override;
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

  // 0x13: the VGA enters mode 13h and the window opens (raised, with the
  // keyboard focus) with this object as the VGA's frame sink. An error when
  // no display can be opened. 3: the window closes, the VGA leaves mode 13h
  // and the console is cleared. With the text screen in the window, 3
  // opens the window in text mode (or keeps it) and 0x13 keeps it, unless
  // the user closed it. Other modes are not used by the program.
  HostResult setVideoMode(std::uint8_t mode) override;
  // In the window's title (window_title.h).
  void showKeyHint(std::string_view hint) override;

  // Before the first setVideoMode.
  // Asked once a frame; when raised, the effects end (machine.requestQuit()).
  void setBreakFlag(const BreakFlag& breaks) { breaks_ = &breaks; }
  void setPresentObserver(PresentObserver* observer) { observer_ = observer; }
  // Takes Ctrl+F5, F6 and F7; its recordings end when the window closes,
  // and its lines show in the window's title.
  void setCapture(capture::Capture* capture);
  bool windowOpen() const { return window_ != nullptr; }

  // The X server went away while the window was open (display_loss.h):
  // the error, once, for whichever exit path reports it first (the switch
  // to text mode, or main after a dialogue in the window that it ended).
  HostResult takeDisplayLoss();

 private:
  // From the VGA, once per finished frame, while the program heads for the
  // retrace: hand the frame over, sleep to the deadline, take the events.
  void frameDone(const Frame& frame) override;
  // The frames slept across are not drawn: they repeat the frame before.
  bool wantsPixels(std::uint64_t next) override { return next > undrawnUpTo_; }
  // How many frames after `frame` change nothing and bring no key: the
  // program only waits for a keystroke (Machine::setKeyWait), no
  // recording needs every frame paced, the window wakes for the host's
  // events, and the card's blink holds. 0: pace the next frame.
  std::int64_t framesToSleepAcross(const Frame& frame);
  // Sleeps until `until` (FramePacer::sleepAcross), or sooner when a key
  // or the close comes or a break, but never before `deadline`, this
  // frame's own.
  void sleepAcross(MonoNs deadline, MonoNs until);
  // The window, if not open yet, with this object as the frame sink.
  HostResult openWindow();
  void closeWindow();
  // A capture's line, from the program's thread or the capture's worker.
  void captureLine(const std::string& line);
  // The title for this frame, to the window's thread when it changed.
  void updateTitle();

  Machine& machine_;
  Console& console_;
  const TextScreen textScreen_;
  std::unique_ptr<WindowThread> window_;
  std::unique_ptr<KeyTranslator> keys_;  // the program's thread only
  FramePacer pacer_;
  const BreakFlag* breaks_ = nullptr;
  PresentObserver* observer_ = nullptr;
  capture::Capture* capture_ = nullptr;
  WindowTitle title_;              // the program's thread only
  std::string shownTitle_;         // as last handed to the window
  std::mutex lineMutex_;           // guards newLine_
  std::optional<std::string> newLine_;  // a capture's line not yet in title_
  bool lossReported_ = false;
  // Frames up to this number repeat the last one drawn: slept across with
  // no key taken since (wantsPixels).
  std::uint64_t undrawnUpTo_ = 0;
};

}  // namespace td::window
