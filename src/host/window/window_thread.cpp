#include "host/window/window_thread.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "host/window/display_loss.h"
#include "host/window/present_observer.h"
#include "host/window/present_path.h"
#include "host/window/presenters.h"
#include "host/window/x_shm_presenter.h"

namespace td::window {

using scale::Size;

namespace {

const char* const kNoDisplay =
    "cannot show the VGA picture: no display to open a window on "
    "(is DISPLAY or WAYLAND_DISPLAY set?)";

bool Any(const std::vector<std::uint8_t>& flags) {
  return std::find_if(flags.begin(), flags.end(), [](std::uint8_t f) { return f != 0; }) !=
         flags.end();
}

}  // namespace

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

// SDL counts the users of each subsystem. The last one out shuts SDL down
// (its D-Bus connection among others).
void QuitVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

HostResult WindowThread::Open(PresentObserver* observer, std::unique_ptr<WindowThread>& out) {
  auto w = std::unique_ptr<WindowThread>(new WindowThread(observer));
  if (!w->wait_.ok() || !w->eventsWait_.ok()) {
    return HostError{"cannot open the window: no eventfd for its thread", 1};
  }
  w->thread_ = std::thread([raw = w.get()] { raw->run(); });
  HostResult result;
  {
    std::unique_lock lock(w->mutex_);
    w->settled_.wait(lock, [&w] { return w->opened_.has_value() || w->parked_; });
    result = w->parked_ ? HostError{kDisplayLostMessage, kExitFailure} : *w->opened_;
  }
  if (result) return result;  // the destructor ends the thread, or leaves it parked
  out = std::move(w);
  return std::nullopt;
}

WindowThread::WindowThread(PresentObserver* observer)
    : observer_(observer),
      pending_(std::make_unique<Frame>()),
      pendingRows_(Frame::kHeight, 0),
      staleRows_(Frame::kHeight, 0),
      shown_(std::make_unique<Frame>()) {}

WindowThread::~WindowThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wait_.signal();
  if (!thread_.joinable()) return;
  if (awaitEnd()) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

bool WindowThread::awaitEnd() {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [this] { return ended_ || parked_; });
  return ended_;
}

bool WindowThread::handOver(const Frame& frame, MonoNs pumpAt, MonoNs sleepsUntil) {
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
    } else if (primed_ && !Any(frame.changedRows) && !Any(staleRows_)) {
      // The same picture again (a text frame slept across): no row to copy.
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
    wake = schedule_.frameHandedOver(pumpAt, changed ? MonotonicNow() : 0, changed);
    if (changed && sleepsUntil != 0) schedule_.frameExpected(sleepsUntil);
  }
  if (wake) wait_.signal();
  return changed;
}

bool WindowThread::takeEvents(std::vector<SdlKeyEvent>& out, MonoNs until) {
  std::lock_guard lock(mutex_);
  const auto later = std::find_if(events_.begin(), events_.end(),
                                  [until](const SdlKeyEvent& e) { return e.at > until; });
  out.assign(events_.begin(), later);
  events_.erase(events_.begin(), later);
  const bool close = closeRequested_;
  closeRequested_ = false;
  return close;
}

bool WindowThread::wakesForEvents() {
  std::lock_guard lock(mutex_);
  return schedule_.onSocket();
}

bool WindowThread::awaitEvents(MonoNs until, int fd) {
  const auto woken = [this] {
    std::lock_guard lock(mutex_);
    return !events_.empty() || closeRequested_ || !schedule_.onSocket();
  };
  if (woken()) return true;
  if (fd != awaitFd_) {
    awaitFd_ = fd;
    eventsWait_.watch(fd);  // once: a descriptor in error is watched no more
  }
  eventsWait_.wait(until);
  return woken();
}

Size WindowThread::pictureSize() const {
  const std::uint64_t packed = picture_.load(std::memory_order_relaxed);
  return {static_cast<int>(packed >> 32), static_cast<int>(packed & 0xFFFFFFFF)};
}

void WindowThread::toggleFullscreen() {
  {
    std::lock_guard lock(mutex_);
    toggle_ = true;
  }
  wait_.signal();
}

void WindowThread::setTitle(std::string title) {
  {
    std::lock_guard lock(mutex_);
    title_ = std::move(title);
    titleChanged_ = true;
  }
  wait_.signal();
}

void WindowThread::run() {
  pthread_setname_np(pthread_self(), "td-window");  // for top and /proc
  // The window's thread never holds mutex_ across an X call, so the
  // handler can take it.
  WatchForDisplayLoss([this] {
    std::lock_guard lock(mutex_);
    parked_ = true;
    settled_.notify_all();
  });
  HostResult error = open();
  const bool ok = !error;
  {
    std::lock_guard lock(mutex_);
    opened_ = std::move(error);
    settled_.notify_all();
  }
  if (ok) loop();
  close();
  SDL_TLSCleanup();  // SDL's per-thread data (its error text) of this thread
  std::lock_guard lock(mutex_);
  ended_ = true;
  settled_.notify_all();
}

void WindowThread::loop() {
  std::vector<SdlKeyEvent> gathered;
  bool closeRequested = false;
  for (;;) {
    bool changed = false, toggle = false;
    std::string title;
    bool retitle = false;
    {
      std::lock_guard lock(mutex_);
      schedule_.woke(MonotonicNow());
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
      toggle = toggle_;
      toggle_ = false;
      if (titleChanged_) title.swap(title_);
      retitle = std::exchange(titleChanged_, false);
    }

    if (retitle) SDL_SetWindowTitle(window_, title.c_str());
    if (toggle) switchFullscreen(window_, bare_);
    const bool presents = changed || lost_;
    if (presents) {
      if (lost_) changedRows_.clear();  // all of them
      showPicture(presenter_->present(*shown_, changedRows_));
      lost_ = false;
      if (observer_ != nullptr) observer_->framePresented(*shown_, MonotonicNow());
    }

    // Right before the sleep (see window_schedule.h).
    int seen = 0;
    const MonoNs now = MonotonicNow();
    const bool queued = !presents || EventsQueued(window_);
    bool skip = false;
    {
      std::lock_guard lock(mutex_);
      skip = schedule_.skipPump(now, queued);
      if (!skip) schedule_.pumped(now);
    }
    if (!skip) seen = pump(gathered, closeRequested);
    const bool acted = !gathered.empty() || closeRequested || lost_;
    if (!gathered.empty() || closeRequested) {
      {
        std::lock_guard lock(mutex_);
        events_.insert(events_.end(), gathered.begin(), gathered.end());
        closeRequested_ = closeRequested_ || closeRequested;
      }
      gathered.clear();
      closeRequested = false;
      eventsWait_.signal();  // the program's thread may sleep across frames
    }
    if (lost_) continue;  // drawn again before sleeping

    WindowSchedule::Sleep sleep{};
    bool leftSocket = false;
    {
      std::lock_guard lock(mutex_);
      const bool onSocket = schedule_.onSocket();
      sleep = schedule_.sleep(MonotonicNow(), wait_.watching(), seen, acted);
      leftSocket = onSocket && !schedule_.onSocket();
    }
    if (leftSocket) eventsWait_.signal();  // its sleep no longer sees the keys
    wait_.wait(sleep.until, sleep.socket);
  }
}

void WindowThread::switchFullscreen(SDL_Window* window, BareFullscreen& bare) {
  if (bare.active()) {
    bare.leave(window);
    return;
  }
  const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                    SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (full) {
    SDL_SetWindowFullscreen(window, 0);
  } else if (HasWindowManager(window)) {
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    bare.enter(window);
  }
}

HostResult WindowThread::open() {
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
    // On X, frames go from shared memory on a connection of their own,
    // without the round trip SDL's surface ends each present with; where
    // that cannot be had, SDL's surface, which must then be the display's
    // own (X shared memory) and not a texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    std::string why;  // not shown: the surface shows the same picture
    presenter_ = XShmPresenter::Make(window_, why);
    if (presenter_ == nullptr) presenter_ = MakeSurfacePresenter(window_);
  }
  wait_.watch(DisplaySocket(window_));
  // Before the program's thread hands over its first frame.
  {
    std::lock_guard lock(mutex_);
    schedule_ = WindowSchedule(wait_.watching());
  }

  // Until the first frame: black, drawn the whole way, so that the
  // presenter's first-use costs (shaders, the stage, the shared memory)
  // are paid before the program runs and the first frames' events are
  // not held up.
  showPicture(presenter_->present(*shown_, changedRows_));
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  return std::nullopt;
}

HostResult WindowThread::createWindow() {
  SDL_Rect usable{0, 0, 1024, 768};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const Size size = scale::WindowSizeForMultiple(scale::DefaultMultiple(usable.w, usable.h));
  window_ = SDL_CreateWindow("TallDrifter", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             size.w, size.h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) return HostError{SdlError("cannot open the window"), 1};
  const Size smallest = scale::WindowSizeForMultiple(1);
  SDL_SetWindowMinimumSize(window_, smallest.w, smallest.h);
  return std::nullopt;
}

void WindowThread::close() {
  presenter_.reset();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (videoInitialised_) {
    QuitVideo();
    videoInitialised_ = false;
  }
}

void WindowThread::showPicture(Size size) {
  picture_.store(std::uint64_t(std::uint32_t(size.w)) << 32 | std::uint32_t(size.h),
                 std::memory_order_relaxed);
}

int WindowThread::pump(std::vector<SdlKeyEvent>& gathered, bool& closeRequested) {
  SDL_Event event;
  int seen = 0;
  const MonoNs now = MonotonicNow();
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
                            k.keysym.mod, now});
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

}  // namespace td::window
