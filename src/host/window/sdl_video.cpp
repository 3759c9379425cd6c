#include "host/window/sdl_video.h"

#include <SDL.h>

#include <atomic>

#include <cassert>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/capture/capture.h"
#include "host/window/picture_geometry.h"
#include "host/window/sdl_keys.h"

namespace td::window {

// Presenting (the policy for the host's refresh):
// The renderer is created without vsync, so a present hands the frame over
// and returns at once; the program's speed comes from the pacer's deadlines
// alone and a 60 Hz display can never slow it down. The window's thread
// presents every frame it is handed as soon as it can; the display (through
// the compositor, or the X server) shows the newest frame presented at each
// of its refreshes: at 60 Hz about one frame in seven is never seen; at
// 70 Hz or more, or with variable refresh, every frame is. When drawing
// takes longer than a frame (a slow software renderer), the window skips to
// the newest frame and the program is not held up. Without a compositor a
// refresh may tear between two frames, as on a monitor fed at another rate;
// that is accepted for exact pacing.
//
// Events: the window's thread gathers the host's events whenever it draws,
// and once more kPumpLead before each deadline, so that what happened up to
// then reaches the program when its next frame begins.

namespace {

constexpr MonoNs kPumpLead = 1'000'000;  // 1 ms
// With no frame coming (the program is between effects), the window still
// answers its desktop this often.
constexpr MonoNs kIdlePump = 50'000'000;  // 50 ms

struct SdlKeyEvent {
  SDL_Scancode code;
  bool pressed;
  bool repeat;
  std::uint16_t mod;
};

std::string SdlError(const std::string& what) {
  std::string message = what;
  const char* detail = SDL_GetError();
  if (detail != nullptr && *detail != '\0') {
    message += " (SDL: ";
    message += detail;
    message += ")";
  }
  return message;
}

std::chrono::steady_clock::time_point AtMono(MonoNs t) {
  // steady_clock is CLOCK_MONOTONIC on Linux, the pacer's clock.
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(t));
}

}  // namespace

// The window's thread and what it shares with the program's thread. The
// public operations are the program thread's; everything SDL runs on the
// window's thread only.
class SdlVideo::WindowThread {
 public:
  // Starts the thread and returns once the window is open, or with the
  // reason it could not be opened (the thread has then ended).
  static HostResult Open(PresentObserver* observer, std::unique_ptr<WindowThread>& out) {
    auto w = std::unique_ptr<WindowThread>(new WindowThread(observer));
    std::promise<HostResult> opened;
    std::future<HostResult> result = opened.get_future();
    w->thread_ = std::thread([raw = w.get(), p = std::move(opened)]() mutable { raw->run(p); });
    if (HostResult error = result.get()) {
      w->thread_.join();
      return error;
    }
    out = std::move(w);
    return std::nullopt;
  }

  // Closes the window and ends the thread.
  ~WindowThread() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  // The newest finished frame, to be shown; events are gathered once more
  // at `pumpAt`.
  void handOver(const Frame& frame, MonoNs pumpAt) {
    {
      std::lock_guard lock(mutex_);
      *pending_ = frame;
      fresh_ = true;
      pumpAt_ = pumpAt;
      pumpDue_ = true;
    }
    wake_.notify_one();
  }

  // Moves the key events gathered since the last call into `out`, in order.
  // True when the window was asked to close.
  bool takeEvents(std::vector<SdlKeyEvent>& out) {
    std::lock_guard lock(mutex_);
    out.swap(events_);
    events_.clear();
    const bool close = closeRequested_;
    closeRequested_ = false;
    return close;
  }

  // The size of the picture in the window when it was last drawn.
  Size pictureSize() const {
    const std::uint64_t packed = picture_.load(std::memory_order_relaxed);
    return {static_cast<int>(packed >> 32), static_cast<int>(packed & 0xFFFFFFFF)};
  }

  void toggleFullscreen() {
    {
      std::lock_guard lock(mutex_);
      toggle_ = true;
    }
    wake_.notify_one();
  }

 private:
  explicit WindowThread(PresentObserver* observer)
      : observer_(observer), pending_(std::make_unique<Frame>()), shown_(std::make_unique<Frame>()) {}

  void run(std::promise<HostResult>& opened) {
    HostResult error = open();
    const bool ok = !error;
    opened.set_value(std::move(error));
    if (ok) loop();
    close();
    SDL_TLSCleanup();  // SDL's per-thread data (its error text) of this thread
  }

  void loop() {
    std::vector<SdlKeyEvent> gathered;
    bool closeRequested = false;
    for (;;) {
      bool draw = false, toggle = false;
      {
        std::unique_lock lock(mutex_);
        const MonoNs idleUntil = MonotonicNow() + kIdlePump;
        for (;;) {
          if (stop_ || fresh_ || toggle_) break;
          const MonoNs now = MonotonicNow();
          if (pumpDue_ && now >= pumpAt_) break;
          if (now >= idleUntil) break;
          const MonoNs until = pumpDue_ ? std::min(pumpAt_, idleUntil) : idleUntil;
          wake_.wait_until(lock, AtMono(until));
        }
        if (stop_) return;
        if (fresh_) {
          std::swap(pending_, shown_);
          fresh_ = false;
          draw = true;
        }
        if (pumpDue_ && MonotonicNow() >= pumpAt_) pumpDue_ = false;
        toggle = toggle_;
        toggle_ = false;
      }

      pump(gathered, closeRequested);
      if (!gathered.empty() || closeRequested) {
        std::lock_guard lock(mutex_);
        events_.insert(events_.end(), gathered.begin(), gathered.end());
        closeRequested_ = closeRequested_ || closeRequested;
        gathered.clear();
        closeRequested = false;
      }
      if (toggle) {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                          SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      }
      if (draw) {
        drawFrame(*shown_);
        if (observer_ != nullptr) observer_->framePresented(shown_->number, MonotonicNow());
      }
    }
  }

  HostResult open() {
    // The terminal layer owns SIGINT and SIGTERM; SDL must not turn them
    // into quit events of its own.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // Keep the desktop's compositor: it shows the newest frame at each
    // refresh without tearing.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    const std::string noDisplay =
        "cannot show the VGA picture: no display to open a window on "
        "(is DISPLAY or WAYLAND_DISPLAY set?)";
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return HostError{SdlError(noDisplay), 1};
    videoInitialised_ = true;
    // Without a display SDL falls back to drivers that show nothing. Those
    // serve only when asked for by name (SDL_VIDEODRIVER, as tests do).
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver != nullptr ? driver : "";
    if ((name == "offscreen" || name == "dummy") && SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr) {
      return HostError{noDisplay + " (SDL found only its \"" + name + "\" driver)", 1};
    }

    SDL_Rect usable{0, 0, 1024, 768};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    const Size size = WindowSizeForMultiple(DefaultMultiple(usable.w, usable.h));
    window_ = SDL_CreateWindow("TallDrifter", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               size.w, size.h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) return HostError{SdlError("cannot open the window"), 1};
    const Size smallest = WindowSizeForMultiple(1);
    SDL_SetWindowMinimumSize(window_, smallest.w, smallest.h);

    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) return HostError{SdlError("cannot draw in the window"), 1};
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;

    frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                               Frame::kWidth, Frame::kHeight);
    if (frame_ == nullptr) return HostError{SdlError("cannot create the picture texture"), 1};
    SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);
    // Nearest into the stage; linear straight to the window when render
    // targets are missing (a blurrier picture, but the right one).
    SDL_SetTextureScaleMode(frame_, targets_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);

    // Until the first frame: black, drawn the whole way, so that the
    // renderer's first-use costs (shaders, the stage) are paid before the
    // program runs and the first frames' events are not held up.
    drawFrame(*shown_);
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    return std::nullopt;
  }

  void close() {
    if (stage_ != nullptr) SDL_DestroyTexture(stage_);
    if (frame_ != nullptr) SDL_DestroyTexture(frame_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    stage_ = frame_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (videoInitialised_) {
      // Only the video subsystem: the music's SDL audio may still be
      // playing, and SDL counts the users of each subsystem. The last one
      // out shuts SDL down (its D-Bus connection among others).
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
      videoInitialised_ = false;
    }
  }

  // Sharp scaling (see picture_geometry.h): nearest neighbour into the
  // whole-multiple stage, then linear into the centred 4:3 rectangle.
  void drawFrame(const Frame& frame) {
    SDL_UpdateTexture(frame_, nullptr, frame.pixels.data(), Frame::kWidth * 4);
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    const Rect fit = FitPicture(outW, outH);
    picture_.store(std::uint64_t(std::uint32_t(fit.w)) << 32 | std::uint32_t(fit.h),
                   std::memory_order_relaxed);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_Texture* source = frame_;
    if (targets_) {
      const Size stage = IntegerStage(fit.w, fit.h);
      if (stage_ == nullptr || !(stage == stageSize_)) {
        if (stage_ != nullptr) SDL_DestroyTexture(stage_);
        stage_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                   stage.w, stage.h);
        stageSize_ = stage;
        if (stage_ != nullptr) SDL_SetTextureScaleMode(stage_, SDL_ScaleModeLinear);
      }
      if (stage_ != nullptr && SDL_SetRenderTarget(renderer_, stage_) == 0) {
        SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        source = stage_;
      }
    }
    const SDL_Rect dst{fit.x, fit.y, fit.w, fit.h};
    SDL_RenderCopy(renderer_, source, nullptr, &dst);
    SDL_RenderPresent(renderer_);
  }

  void pump(std::vector<SdlKeyEvent>& gathered, bool& closeRequested) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      switch (event.type) {
        case SDL_QUIT:
          closeRequested = true;
          break;
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested = true;
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          const SDL_KeyboardEvent& k = event.key;
          gathered.push_back({k.keysym.scancode, k.state == SDL_PRESSED, k.repeat != 0,
                              k.keysym.mod});
          break;
        }
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
          // The stage's contents are gone; the next frame makes it anew.
          if (stage_ != nullptr) SDL_DestroyTexture(stage_);
          stage_ = nullptr;
          break;
        default:
          break;
      }
    }
  }

  PresentObserver* const observer_;
  std::thread thread_;

  std::atomic<std::uint64_t> picture_{0};  // width << 32 | height

  // Shared, under mutex_.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::unique_ptr<Frame> pending_;  // the newest frame handed over
  bool fresh_ = false;              // pending_ not yet shown
  MonoNs pumpAt_ = 0;
  bool pumpDue_ = false;
  bool toggle_ = false;
  bool stop_ = false;
  std::vector<SdlKeyEvent> events_;
  bool closeRequested_ = false;

  // The window's thread only.
  std::unique_ptr<Frame> shown_;
  bool videoInitialised_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* frame_ = nullptr;  // the VGA frame, 328 x 414
  SDL_Texture* stage_ = nullptr;  // whole-multiple enlargement, nearest
  Size stageSize_;
  bool targets_ = false;  // the renderer can render to textures
};

SdlVideo::SdlVideo(Machine& machine, Console& console) : machine_(machine), console_(console) {}

SdlVideo::~SdlVideo() { closeWindow(); }

HostResult SdlVideo::setVideoMode(std::uint8_t mode) {
  if (mode == kMode13h) {
    closeWindow();
    machine_.vga.enterMode13h();
    if (HostResult error = WindowThread::Open(observer_, window_)) {
      machine_.vga.enterTextMode();
      return error;
    }
    keys_ = std::make_unique<KeyTranslator>(machine_.keyboard);
    pacer_.start();
    machine_.vga.setFrameSink(this);
    return std::nullopt;
  }
  assert(mode == kTextMode);
  closeWindow();
  machine_.vga.enterTextMode();
  console_.clearScreen();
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

  window_->handOver(frame, timing.deadline - kPumpLead);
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
          const Size shown = window_->pictureSize();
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
