#include "host/window/sdl_video.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "host/capture/capture.h"
#include "host/window/display_loss.h"
#include "host/window/sdl_keys.h"
#include "host/window/window_thread.h"

namespace td::window {

SdlVideo::SdlVideo(Machine& machine, Console& console, TextScreen textScreen)
    : machine_(machine), console_(console), textScreen_(textScreen) {}

SdlVideo::~SdlVideo() {
  closeWindow();
  if (capture_ != nullptr) capture_->setLineListener(nullptr);
}

void SdlVideo::setCapture(capture::Capture* capture) {
  capture_ = capture;
  capture_->setLineListener([this](const std::string& line) { captureLine(line); });
}

void SdlVideo::captureLine(const std::string& line) {
  std::lock_guard lock(lineMutex_);
  newLine_ = line;
}

void SdlVideo::showKeyHint(std::string_view hint) { title_.keyHint(std::string(hint)); }

void SdlVideo::updateTitle() {
  const MonoNs now = MonotonicNow();
  {
    std::lock_guard lock(lineMutex_);
    if (newLine_) title_.captureLine(std::move(*newLine_), now);
    newLine_.reset();
  }
  std::string title = title_.at(now);
  if (title == shownTitle_) return;
  shownTitle_ = title;
  window_->setTitle(std::move(title));
}

HostResult SdlVideo::takeDisplayLoss() {
  if (!DisplayLost() || lossReported_) return std::nullopt;
  lossReported_ = true;
  return HostError{kDisplayLostMessage, kExitFailure};
}

HostResult SdlVideo::setVideoMode(std::uint8_t mode) {
  assert(mode == kMode13h || mode == kTextMode);
  undrawnUpTo_ = 0;  // the card numbers its frames from 0 again
  if (textScreen_ == TextScreen::Window) {
    if (mode == kTextMode && machine_.quitRequested()) {
      // The user closed the window (or its display went away): it goes
      // now, whatever comes after.
      closeWindow();
      machine_.vga.enterTextMode();
      return takeDisplayLoss();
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
  return takeDisplayLoss();
}

HostResult SdlVideo::openWindow() {
  if (window_ != nullptr) return std::nullopt;
  if (HostResult error = WindowThread::Open(observer_, window_)) {
    // Lost while the window opened: reported once, as any loss.
    if (HostResult lost = takeDisplayLoss()) return lost;
    return error;
  }
  keys_ = std::make_unique<KeyTranslator>(machine_.keyboard);
  shownTitle_.clear();  // the new window's title is set with its first frame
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

std::int64_t SdlVideo::framesToSleepAcross(const Frame& frame) {
  const std::optional<Machine::KeyWait> wait = machine_.keyWait();
  if (!wait || frame.number < wait->first || !frame.textMode) return 0;
  // What would end the wait at this frame, or needs every frame paced.
  if (machine_.keyboard.keystrokeWaiting() || machine_.quitRequested()) return 0;
  if (breaks_ != nullptr && breaks_->raised()) return 0;
  if (capture_ != nullptr && (capture_->recordingSound() || capture_->recordingVideo())) return 0;
  if (!window_->wakesForEvents()) return 0;
  const std::uint64_t unchangedUpTo = std::min(Vga::NextBlinkChange(frame.number) - 1, wait->last);
  return unchangedUpTo > frame.number ? static_cast<std::int64_t>(unchangedUpTo - frame.number) : 0;
}

void SdlVideo::sleepAcross(MonoNs deadline, MonoNs until) {
  const int fd = breaks_ != nullptr ? breaks_->wakeFd() : -1;
  while (MonotonicNow() < until) {
    if (breaks_ != nullptr && breaks_->raised()) break;
    if (window_->awaitEvents(until, fd)) break;
  }
  // Never before this frame's own deadline: the next one begins there.
  SleepUntil(deadline);
}

void SdlVideo::frameDone(const Frame& frame) {
  assert(window_ != nullptr);
  FrameTiming timing;
  timing.number = frame.number;
  timing.finished = MonotonicNow();
  const std::uint64_t reanchorsBefore = pacer_.reanchors();
  timing.deadline = pacer_.frameFinished(timing.finished);
  timing.reanchored = pacer_.reanchors() != reanchorsBefore;

  const std::int64_t frames = framesToSleepAcross(frame);
  const MonoNs sleepUntil = frames > 0 ? pacer_.sleepAcross(frames) : 0;
  // A frame slept across and not drawn repeats the frame handed over
  // before it: there is nothing to hand over.
  if (frame.number > undrawnUpTo_) {
    timing.changed = window_->handOver(frame, timing.deadline - kPumpLead, sleepUntil);
  }
  // Due before it was done: a frame run in a burst after a sleep across.
  bool overdue = timing.deadline < timing.finished;
  if (frames > 0) {
    undrawnUpTo_ = frame.number + static_cast<std::uint64_t>(frames);
    timing.sleptAcross = frames;
    sleepAcross(timing.deadline, sleepUntil);
    overdue = true;
  } else {
    SleepUntil(timing.deadline);
  }
  timing.woke = MonotonicNow();
  if (observer_ != nullptr) observer_->frameTimed(timing);

  // The keys gathered by now, or, when the frame's deadline passed in a
  // sleep across, those that came before it: later ones wait for the
  // first frame due after them, as when the program wakes for every frame.
  std::vector<SdlKeyEvent> events;
  if (window_->takeEvents(events, overdue ? timing.deadline : timing.woke)) machine_.requestQuit();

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
  updateTitle();
  if (breaks_ != nullptr && breaks_->raised()) machine_.requestQuit();
  // The effects and the dialogue end; closing the window finishes the
  // recordings.
  if (DisplayLost()) machine_.requestQuit();
  // A key taken, or the wait's end, may change the frames that follow.
  if (!events.empty() || machine_.quitRequested() || machine_.keyboard.keystrokeWaiting()) {
    undrawnUpTo_ = 0;
  }
}

}  // namespace td::window
