// The CPU path's presenters on a real X server of the test's own (Xvfb):
// the window read back after each present holds exactly what the sharp
// scaler makes of the frame, black bars around it, after whole frames,
// frames whose changed rows alone were drawn, a size change and a frame
// of another size; and where the shared-memory presenter cannot be had,
// the reason, and SDL's surface showing the same pictures instead.
#include "host/window/x_shm_presenter.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/scale/picture_geometry.h"
#include "host/scale/sharp_scale.h"
#include "host/window/window_thread.h"
// Xlib's types and macros (None, Status, ...) stay in this file.
#include <SDL_syswm.h>

namespace td::window {
namespace {

using scale::FitPicture;
using scale::Rect;
using scale::SharpScaler;
using scale::Size;

// An Xvfb of the test's own, named in DISPLAY while it lives: no other
// test's windows can cover the one read back. With `ownIpc`, in an IPC
// namespace of its own, where this process's shared memory does not
// exist, as for a server on another machine. Empty name() when Xvfb
// cannot be run so.
class OwnXServer {
 public:
  explicit OwnXServer(std::vector<std::string> args, bool ownIpc = false) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      // Its notes on the display numbers it tries are of no interest.
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, STDERR_FILENO);
      std::vector<std::string> all = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset",
                                      "-nolisten", "tcp"};
      if (ownIpc) all.insert(all.begin(), {"unshare", "--ipc"});
      all.insert(all.end(), args.begin(), args.end());
      if (args.empty() || args[0] != "-screen") {
        all.insert(all.end(), {"-screen", "0", "1920x1080x24"});
      }
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (pid_ > 0 && poll(&p, 1, 10'000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) {
      name_ = ":" + number;
      if (const char* old = std::getenv("DISPLAY")) old_ = old, hadOld_ = true;
      setenv("DISPLAY", name_.c_str(), 1);
    }
  }
  ~OwnXServer() {
    if (hadOld_) {
      setenv("DISPLAY", old_.c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
  std::string old_;
  bool hadOld_ = false;
};

// SDL video on the x11 driver and one window of `size`, shown.
class SdlWindow {
 public:
  explicit SdlWindow(Size size) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // as the window's thread sets it
    if (InitVideo()) return;
    window_ = SDL_CreateWindow("test", 0, 0, size.w, size.h, SDL_WINDOW_SHOWN);
  }
  ~SdlWindow() {
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) QuitVideo();
    unsetenv("SDL_VIDEODRIVER");
  }
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;
  SDL_Window* get() const { return window_; }

 private:
  SDL_Window* window_ = nullptr;
};

// A connection of the test's own, to read the window back.
class Reader {
 public:
  explicit Reader(SDL_Window* window) : c_(xcb_connect(nullptr, nullptr)) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE) window_ = std::uint32_t(info.info.x11.window);
  }
  ~Reader() { xcb_disconnect(c_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Until the window is mapped and of `size` on the server, and SDL knows.
  bool await(SDL_Window* window, Size size) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      SDL_PumpEvents();
      auto* a = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window_), nullptr);
      auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window_), nullptr);
      const bool mapped = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
      const bool sized = g != nullptr && g->width == size.w && g->height == size.h;
      std::free(a);
      std::free(g);
      int w = 0, h = 0;
      SDL_GetWindowSizeInPixels(window, &w, &h);
      if (mapped && sized && Size{w, h} == size) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The window's pixels, 0x00RRGGBB.
  std::vector<std::uint32_t> pixels(Size size) {
    std::vector<std::uint32_t> out;
    auto* image = xcb_get_image_reply(
        c_,
        xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0, std::uint16_t(size.w),
                      std::uint16_t(size.h), ~0u),
        nullptr);
    if (image == nullptr) return out;
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
    if (xcb_get_image_data_length(image) == size.w * size.h * 4) {
      out.assign(data, data + std::size_t(size.w) * size.h);
      for (std::uint32_t& p : out) p &= 0xFFFFFF;
    }
    std::free(image);
    return out;
  }

 private:
  xcb_connection_t* c_;
  std::uint32_t window_ = 0;
};

// A frame of the mode's size whose rows come in equal pairs, as the card
// draws mode 13h, each pair its own; `seed` varies them.
Frame MakeFrame(bool text, std::uint32_t seed) {
  Frame f;
  f.textMode = text;
  f.width = text ? Frame::kTextWidth : Frame::kWidth;
  f.pixels.assign(std::size_t(f.width) * f.height, 0);
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      std::uint32_t v = std::uint32_t(x) * 2654435761u ^ std::uint32_t(y / 2) * 40503u ^ seed;
      v ^= v >> 13;
      f.pixels[std::size_t(y) * f.width + x] = (v * 2246822519u) & 0xFFFFFF;
    }
  }
  return f;
}

// What the window should show: the scaler's picture centred, black bars.
std::vector<std::uint32_t> Expected(const Frame& frame, Size window) {
  std::vector<std::uint32_t> out(std::size_t(window.w) * window.h, 0);
  const Rect fit = FitPicture(window.w, window.h);
  SharpScaler scaler;
  scaler.scale(FrameImage(frame),
               {out.data() + std::size_t(fit.y) * window.w + fit.x, fit.w, fit.h, window.w});
  return out;
}

// The first pixel that differs, for the message.
std::string FirstDifference(const std::vector<std::uint32_t>& shown,
                            const std::vector<std::uint32_t>& expected, Size window) {
  if (shown.size() != expected.size()) return "the window could not be read back";
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == expected[i]) continue;
    char text[96];
    std::snprintf(text, sizeof text, "at (%d, %d): 0x%06x, not 0x%06x", int(i % window.w),
                  int(i / window.w), shown[i], expected[i]);
    return text;
  }
  return "";
}

// The presents every presenter must get right, in order, each read back.
// `settled` returns once the last present is on the server.
void ExpectPicturesAreTheScalers(SDL_Window* window, Presenter& presenter,
                                 const std::function<void()>& settled) {
  Reader reader(window);
  Size size = scale::WindowSizeForMultiple(2);
  ASSERT_TRUE(reader.await(window, size));

  const Frame first = MakeFrame(false, 1);
  Frame second = MakeFrame(false, 2);
  std::vector<std::uint8_t> changed(Frame::kHeight, 0);
  // Rows 140-151 and 300-305 are the second frame's (two runs of window
  // rows); the others are still the first's.
  for (int y = 0; y < Frame::kHeight; ++y) {
    const bool fresh = (y >= 140 && y < 152) || (y >= 300 && y < 306);
    changed[std::size_t(y)] = fresh ? 1 : 0;
    if (fresh) continue;
    std::copy_n(&first.pixels[std::size_t(y) * first.width], first.width,
                &second.pixels[std::size_t(y) * second.width]);
  }
  const std::vector<std::uint8_t> oneRow = [] {
    std::vector<std::uint8_t> rows(Frame::kHeight, 0);
    rows[200] = 1;
    return rows;
  }();
  struct Step {
    const char* what;
    Size window;  // resized to before the present
    const Frame* frame;
    std::vector<std::uint8_t> changed;
  };
  const Frame text = MakeFrame(true, 3);
  const Step steps[] = {
      {"the first frame, whole", size, &first, {}},
      {"the changed rows alone", size, &second, changed},
      // The presenter must see by itself that it has to draw it all.
      {"after a size change (bars at the sides)", {1200, 700}, &second, oneRow},
      {"after a size change that moves the picture alone", {1300, 700}, &second, oneRow},
      {"after a size change (bars above and below)", {700, 900}, &second, oneRow},
      {"a frame of another size", {700, 900}, &text, oneRow},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (!(step.window == size)) {
      size = step.window;
      SDL_SetWindowSize(window, size.w, size.h);
      ASSERT_TRUE(reader.await(window, size));
    }
    const Size shown = presenter.present(*step.frame, step.changed);
    const Rect fit = FitPicture(size.w, size.h);
    EXPECT_EQ(shown, (Size{fit.w, fit.h}));
    settled();
    EXPECT_EQ(FirstDifference(reader.pixels(size), Expected(*step.frame, size), size), "");
  }
}

TEST(XShmPresenterOnX, ShowsExactlyWhatTheScalerMakes) {
  OwnXServer server({});
  if (server.name().empty()) GTEST_SKIP() << "no Xvfb";
  SdlWindow window(scale::WindowSizeForMultiple(2));
  ASSERT_NE(window.get(), nullptr) << SDL_GetError();
  std::string why;
  std::unique_ptr<XShmPresenter> presenter = XShmPresenter::Make(window.get(), why);
  ASSERT_NE(presenter, nullptr) << why;
  ExpectPicturesAreTheScalers(window.get(), *presenter, [&] { presenter->awaitPut(); });
}

// Where the shared-memory image cannot be had, the reason; there SDL's
// surface (the window thread's fallback) shows the same pictures.
TEST(XShmPresenterOnX, IsNotMadeWhereTheServerCannotShowItsImage) {
  struct Case {
    std::vector<std::string> server;
    bool ownIpc;
    const char* reason;
    bool surfaceToo;
  };
  const Case cases[] = {
      {{"-extension", "MIT-SHM"}, false, "MIT-SHM", true},
      {{"-screen", "0", "1920x1080x16"}, false, "visual", false},
      // MIT-SHM offered, but the attach fails.
      {{}, true, "cannot attach", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    OwnXServer server(c.server, c.ownIpc);
    if (server.name().empty() && c.ownIpc) {
      std::printf("no Xvfb in an IPC namespace of its own (unshare --ipc needs the right)\n");
      continue;
    }
    if (server.name().empty()) GTEST_SKIP() << "no Xvfb";
    SdlWindow window(scale::WindowSizeForMultiple(2));
    ASSERT_NE(window.get(), nullptr) << SDL_GetError();
    std::string why;
    EXPECT_EQ(XShmPresenter::Make(window.get(), why), nullptr);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    if (!c.surfaceToo) continue;
    const std::unique_ptr<Presenter> surface = MakeSurfacePresenter(window.get());
    ExpectPicturesAreTheScalers(window.get(), *surface, [] {});  // SDL's present waits
  }
}

}  // namespace
}  // namespace td::window
