#include "host/window/sdl_video.h"

#include <SDL.h>
#include <pthread.h>

#include <atomic>

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/capture/capture.h"
#include "host/scale/picture_geometry.h"
#include "host/window/present_path.h"
#include "host/window/presenters.h"
#include "host/window/sdl_keys.h"
#include "host/window/window_wait.h"
#include "vga/timing.h"

namespace td::window {

// Presenting (the policy for the host's refresh):
// The renderer is created without vsync, so a present hands the frame over
// and returns at once; the program's speed comes from the pacer's deadlines
// alone and a 60 Hz display can never slow it down. The window's thread
// presents every changed frame it is handed as soon as it can; the display
// (through the compositor, or the X server) shows the newest frame
// presented at each of its refreshes: at 60 Hz about one frame in seven is
// never seen; at 70 Hz or more, or with variable refresh, every frame is.
// When drawing takes longer than a frame (a slow software renderer), the
// window skips to the newest frame and the program is not held up. Without
// a compositor a refresh may tear between two frames, as on a monitor fed
// at another rate; that is accepted for exact pacing.
//
// A frame identical to the picture on screen (the title screen, most of a
// scroller pass's end) does not even wake the window's thread; the
// window's pixels are drawn anew only when they were lost (exposed,
// resized), at once.
//
// Events: on X the window's thread sleeps on the X connection's socket
// besides its wake signal (window_wait.h), so it gathers the host's events
// as they come and they reach the program when its next frame begins. It
// gathers them right before each sleep as well: an X call (SDL's present
// waits for the X server) may have read events into Xlib's queue, where
// the socket no longer shows them. With nothing to do it still pumps SDL's
// events every kSafetyPump: SDL's X11 pump resets the screensaver when 30 s
// have passed since it last did, so it does every 30 to 35 s. On other
// video drivers (Wayland, offscreen) the thread pumps kPumpLead before each
// deadline instead, and every kIdlePump when no frames come; on X it keeps
// to that schedule too while only events of no use here come (the pointer
// moving over the window: hundreds a second), and watches the socket again
// after a pump that found none.

namespace {

constexpr MonoNs kPumpLead = 1'000'000;  // 1 ms
// Between frames on other drivers (the program is between effects), the
// window still answers its desktop this often.
constexpr MonoNs kIdlePump = 50'000'000;  // 50 ms
// A pump time this close is due: the thread pumps for it now.
constexpr MonoNs kPumpSlack = 200'000;  // 0.2 ms
// On X, the longest sleep.
constexpr MonoNs kSafetyPump = 5'000'000'000;  // 5 s
// The next frame's pump when it keeps to the schedule (within 1 ns).
constexpr MonoNs kFramePeriodNs = vga_timing::kFramePeriodNumNs / vga_timing::kFramePeriodDen;

struct SdlKeyEvent {
  SDL_Scancode code;
  bool pressed;
  bool repeat;
  std::uint16_t mod;
};

const char* const kNoDisplay =
    "cannot show the VGA picture: no display to open a window on "
    "(is DISPLAY or WAYLAND_DISPLAY set?)";

// SDL video on this thread, with a driver that shows something; drivers
// without a display ("offscreen", "dummy") serve only when asked for by
// name (SDL_VIDEODRIVER, as tests do). On an error SDL video is not left
// initialised.
HostResult InitVideo() {
  // The terminal layer owns SIGINT and SIGTERM; SDL must not turn them
  // into quit events of its own.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return HostError{SdlError(kNoDisplay), 1};
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string name = driver != nullptr ? driver : "";
  if ((name == "offscreen" || name == "dummy") && SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return HostError{std::string(kNoDisplay) + " (SDL found only its \"" + name + "\" driver)", 1};
  }
  return std::nullopt;
}

// Only the video subsystem: the music's SDL audio may still be playing,
// and SDL counts the users of each subsystem. The last one out shuts SDL
// down (its D-Bus connection among others).
void QuitVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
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
    if (!w->wait_.ok()) return HostError{"cannot open the window: no eventfd for its thread", 1};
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
    wait_.signal();
    if (thread_.joinable()) thread_.join();
  }

  // The newest finished frame, to be shown; on drivers without a socket to
  // sleep on, events are gathered once more at `pumpAt`. Called with every
  // frame the card finishes while the window is open, so the card's changed
  // rows (against the frame before) are the rows that differ from the frame
  // handed over before: only those are copied (and marked), and an
  // unchanged picture costs nothing and does not wake the window's thread.
  // True when rows changed.
  bool handOver(const Frame& frame, MonoNs pumpAt) {
    bool changed = false;
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      if (pending_->width != frame.width || pending_->height != frame.height ||
          pending_->textMode != frame.textMode) {
        // Another mode: a frame of another size, every row new.
        *pending_ = frame;
        pendingRows_.assign(static_cast<std::size_t>(frame.height), 1);
        staleRows_.assign(static_cast<std::size_t>(frame.height), 0);
        changed = true;
      } else {
        // The first frame is compared with the black picture the window
        // opened with. Rows the window took in its last frame are brought
        // up to date too (see the swap in loop()).
        const std::size_t width = static_cast<std::size_t>(frame.width);
        for (int y = 0; y < frame.height; ++y) {
          const auto row = static_cast<std::size_t>(y);
          const std::uint32_t* from = &frame.pixels[row * width];
          std::uint32_t* to = &pending_->pixels[row * width];
          const bool fresh = primed_ ? frame.changedRows[row] != 0
                                     : std::memcmp(to, from, width * sizeof(std::uint32_t)) != 0;
          if (!fresh && staleRows_[row] == 0) continue;
          std::memcpy(to, from, width * sizeof(std::uint32_t));
          if (fresh) {
            pendingRows_[row] = 1;
            changed = true;
          }
        }
        std::fill(staleRows_.begin(), staleRows_.end(), std::uint8_t{0});
      }
      primed_ = true;
      pending_->number = frame.number;
      pending_->startAddress = frame.startAddress;
      pending_->lineCompare = frame.lineCompare;
      pendingChanged_ = pendingChanged_ || changed;
      pumpAt_ = pumpAt;
      pumpDue_ = true;
      // On the pump schedule, woken only when its sleep would end too late
      // for this pump.
      wake = onSchedule_ && wakeAt_ > pumpAt + kPumpSlack;
    }
    if (changed || wake) wait_.signal();
    return changed;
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
    wait_.signal();
  }

 private:
  explicit WindowThread(PresentObserver* observer)
      : observer_(observer),
        pending_(std::make_unique<Frame>()),
        pendingRows_(Frame::kHeight, 0),
        staleRows_(Frame::kHeight, 0),
        shown_(std::make_unique<Frame>()) {}

  void run(std::promise<HostResult>& opened) {
    pthread_setname_np(pthread_self(), "td-window");  // for top and /proc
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
    MonoNs nextPump = 0;  // the next frame's pump, if it comes on time
    for (;;) {
      bool changed = false, toggle = false;
      {
        std::lock_guard lock(mutex_);
        wakeAt_ = 0;  // not asleep: it looks at everything before it sleeps again
        if (stop_) return;
        // The newest frame's own fields, changed or not.
        shown_->number = pending_->number;
        shown_->startAddress = pending_->startAddress;
        shown_->lineCompare = pending_->lineCompare;
        if (pendingChanged_) {
          // The newest frame is taken whole by swapping the two; the one
          // left to the program's thread lacks the rows that changed since
          // the last frame taken, which its next hand-over copies.
          std::swap(shown_, pending_);
          staleRows_ = pendingRows_;
          changedRows_.swap(pendingRows_);
          pendingRows_.assign(changedRows_.size(), 0);
          pendingChanged_ = false;
          changed = true;
        }
        if (pumpDue_ && MonotonicNow() + kPumpSlack >= pumpAt_) {
          pumpDue_ = false;  // the pump below is the one for it
          nextPump = pumpAt_ + kFramePeriodNs;
        }
        toggle = toggle_;
        toggle_ = false;
      }

      if (toggle) {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                          SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      }
      if (changed || lost_) {
        if (lost_) changedRows_.clear();  // all of them
        showPicture(presenter_->present(*shown_, changedRows_));
        lost_ = false;
        if (observer_ != nullptr) observer_->framePresented(*shown_, MonotonicNow());
      }

      // Right before the sleep (see "Events" above).
      const int seen = pump(gathered, closeRequested);
      const bool acted = !gathered.empty() || closeRequested || lost_;
      if (!gathered.empty() || closeRequested) {
        std::lock_guard lock(mutex_);
        events_.insert(events_.end(), gathered.begin(), gathered.end());
        closeRequested_ = closeRequested_ || closeRequested;
        gathered.clear();
        closeRequested = false;
      }
      if (lost_) continue;  // drawn again before sleeping

      MonoNs until = 0;
      bool onSchedule = false;
      {
        std::lock_guard lock(mutex_);
        // Events of no use here: on the pump schedule (see "Events").
        onSchedule_ = onSchedule = !wait_.watching() || (seen > 0 && !acted);
        const MonoNs now = MonotonicNow();
        if (!onSchedule) {
          until = now + kSafetyPump;
        } else if (pumpDue_) {
          until = pumpAt_;
        } else if (nextPump > now) {
          until = nextPump;
        } else {
          until = now + kIdlePump;
        }
        wakeAt_ = until;
      }
      wait_.wait(until, !onSchedule);
    }
  }

  HostResult open() {
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // Keep the desktop's compositor: it shows the newest frame at each
    // refresh without tearing.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (HostResult error = InitVideo()) return error;
    videoInitialised_ = true;

    const char* forced = std::getenv("TALLDRIFTER_PRESENT");
    PresentPath path = ChoosePresentPath(forced, HasRenderNode());
    if (HostResult error = createWindow()) return error;
    if (path == PresentPath::Gpu) {
      std::string error;
      presenter_ = MakeTexturePresenter(window_, PresentPathForced(forced), error);
      if (presenter_ == nullptr && !error.empty()) return HostError{error, 1};
      if (presenter_ == nullptr) {
        // A software GL: the CPU path, in a window not made for GL.
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        if (HostResult again = createWindow()) return again;
        path = PresentPath::Cpu;
      }
    }
    if (path == PresentPath::Cpu) {
      // The surface is the display's own (X shared memory), not a texture.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      presenter_ = MakeSurfacePresenter(window_);
    }
    wait_.watch(DisplaySocket(window_));
    // Before the program's thread hands over its first frame.
    onSchedule_ = !wait_.watching();

    // Until the first frame: black, drawn the whole way, so that the
    // presenter's first-use costs (shaders, the stage, the shared memory)
    // are paid before the program runs and the first frames' events are
    // not held up.
    showPicture(presenter_->present(*shown_, changedRows_));
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    return std::nullopt;
  }

  HostResult createWindow() {
    SDL_Rect usable{0, 0, 1024, 768};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    const Size size = WindowSizeForMultiple(DefaultMultiple(usable.w, usable.h));
    window_ = SDL_CreateWindow("TallDrifter", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               size.w, size.h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) return HostError{SdlError("cannot open the window"), 1};
    const Size smallest = WindowSizeForMultiple(1);
    SDL_SetWindowMinimumSize(window_, smallest.w, smallest.h);
    return std::nullopt;
  }

  void close() {
    presenter_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (videoInitialised_) {
      QuitVideo();
      videoInitialised_ = false;
    }
  }

  // The picture's size for pictureSize().
  void showPicture(Size size) {
    picture_.store(std::uint64_t(std::uint32_t(size.w)) << 32 | std::uint32_t(size.h),
                   std::memory_order_relaxed);
  }

  // All of SDL's events; returns how many there were.
  int pump(std::vector<SdlKeyEvent>& gathered, bool& closeRequested) {
    SDL_Event event;
    int seen = 0;
    while (SDL_PollEvent(&event) != 0) {
      ++seen;
      switch (event.type) {
        case SDL_QUIT:
          closeRequested = true;
          break;
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested = true;
          if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            presenter_->invalidate();
            lost_ = true;
          }
          if (event.window.event == SDL_WINDOWEVENT_EXPOSED) lost_ = true;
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
          presenter_->invalidate();
          lost_ = true;
          break;
        default:
          break;
      }
    }
    return seen;
  }

  PresentObserver* const observer_;
  std::thread thread_;

  std::atomic<std::uint64_t> picture_{0};  // width << 32 | height

  WindowWait wait_;  // signalled by the program's thread, waited on by the window's

  // Shared, under mutex_.
  std::mutex mutex_;
  std::unique_ptr<Frame> pending_;  // the newest frame handed over
  bool primed_ = false;             // pending_ holds a frame
  std::vector<std::uint8_t> pendingRows_;  // its rows changed since the window took one
  bool pendingChanged_ = false;            // any of them: the window has a frame to draw
  std::vector<std::uint8_t> staleRows_;    // its rows older than shown_'s (after a swap)
  bool onSchedule_ = false;  // the window pumps at pumpAt_, not woken by the socket
  MonoNs pumpAt_ = 0;
  bool pumpDue_ = false;
  MonoNs wakeAt_ = 0;  // when the window thread's sleep ends; 0 while it is awake
  bool toggle_ = false;
  bool stop_ = false;
  std::vector<SdlKeyEvent> events_;
  bool closeRequested_ = false;

  // The window's thread only.
  std::unique_ptr<Frame> shown_;  // the picture in the window, with the newest frame's fields
  bool lost_ = false;             // the window's pixels need drawing anew
  std::vector<std::uint8_t> changedRows_;  // of shown_, since the last frame taken
  bool videoInitialised_ = false;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<Presenter> presenter_;
};

bool DisplayAvailable() {
  // Nothing to look for: SDL's own search would only report on standard
  // error that it found nothing.
  const bool named = std::getenv("DISPLAY") != nullptr ||
                     std::getenv("WAYLAND_DISPLAY") != nullptr ||
                     std::getenv("SDL_VIDEODRIVER") != nullptr;
  if (!named) return false;
  if (InitVideo()) return false;
  QuitVideo();
  return true;
}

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
