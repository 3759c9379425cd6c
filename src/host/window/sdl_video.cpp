#include "host/window/sdl_video.h"

#include <cassert>
#include <vector>

#include "host/capture/capture.h"
#include "host/window/sdl_keys.h"
#include "host/window/window_thread.h"

namespace td::window {

SdlVideo::SdlVideo(Machine& machine, Console& console, TextScreen textScreen)
    : machine_(machine), console_(console), textScreen_(textScreen) {}

SdlVideo::~SdlVideo() { closeWindow(); }

HostResult SdlVideo::setVideoMode(std::uint8_t mode) {
  assert(mode == kMode13h || mode == kTextMode);
  if (textScreen_ == TextScreen::Window) {
    if (mode == kTextMode && machine_.quitRequested()) {
      // The user closed the window: it goes now, whatever comes after.
      closeWindow();
      machine_.vga.enterTextMode();
      return std::nullopt;
    }
    if (mode == kMode13h) {
      machine_.vga.enterMode13h();
    } else {
      machine_.vga.enterTextMode();
    }
    if (HostResult error = openWindow()) {
      machine_.vga.enterTextMode();
      return error;
    }
    return std::nullopt;
  }
  if (mode == kMode13h) {
    closeWindow();
    machine_.vga.enterMode13h();
    if (HostResult error = openWindow()) {
      machine_.vga.enterTextMode();
      return error;
    }
    return std::nullopt;
  }
  closeWindow();
  machine_.vga.enterTextMode();
  console_.clearScreen();
  return std::nullopt;
}

HostResult SdlVideo::openWindow() {
  if (window_ != nullptr) return std::nullopt;
  if (HostResult error = WindowThread::Open(observer_, window_)) return error;
  keys_ = std::make_unique<KeyTranslator>(machine_.keyboard);
  pacer_.start();
  machine_.vga.setFrameSink(this);
  return std::nullopt;
}

void SdlVideo::closeWindow() {
  machine_.vga.setFrameSink(nullptr);
  // Recordings that still run end with the window, complete.
  if (window_ != nullptr && capture_ != nullptr) capture_->finishAll();
  window_.reset();
  keys_.reset();
}

void SdlVideo::frameDone(const Frame& frame) {
  assert(window_ != nullptr);
  FrameTiming timing;
  timing.number = frame.number;
  timing.finished = MonotonicNow();
  const std::uint64_t reanchorsBefore = pacer_.reanchors();
  timing.deadline = pacer_.frameFinished(timing.finished);
  timing.reanchored = pacer_.reanchors() != reanchorsBefore;

  timing.changed = window_->handOver(frame, timing.deadline - kPumpLead);
  SleepUntil(timing.deadline);
  timing.woke = MonotonicNow();
  if (observer_ != nullptr) observer_->frameTimed(timing);

  std::vector<SdlKeyEvent> events;
  if (window_->takeEvents(events)) machine_.requestQuit();
  for (const SdlKeyEvent& e : events) {
    switch (keys_->keyEvent(e.code, e.pressed, e.repeat, e.mod)) {
      case WindowAction::ToggleFullscreen:
        window_->toggleFullscreen();
        break;
      case WindowAction::Close:
        machine_.requestQuit();
        break;
      case WindowAction::Screenshot:
        if (capture_ != nullptr) {
          const scale::Size shown = window_->pictureSize();
          capture_->screenshot(frame, shown.w, shown.h);
        }
        break;
      case WindowAction::ToggleSoundRecording:
        if (capture_ != nullptr) capture_->toggleSound();
        break;
      case WindowAction::ToggleVideoRecording:
        if (capture_ != nullptr) capture_->toggleVideo();
        break;
      case WindowAction::None:
        break;
    }
  }
  if (capture_ != nullptr) capture_->frameDone(frame);
  if (breaks_ != nullptr && breaks_->raised()) machine_.requestQuit();
}

}  // namespace td::window
