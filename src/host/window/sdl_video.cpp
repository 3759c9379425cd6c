#include "host/window/sdl_video.h"

#include <SDL.h>

#include <cassert>
#include <string>

#include "host/window/picture_geometry.h"
#include "host/window/scan_codes.h"

namespace td::window {

// Presenting (the policy for the host's refresh):
// The renderer is created without vsync, so SDL_RenderPresent hands the
// frame over and returns at once; the program's speed comes from the
// pacer's deadlines alone and a 60 Hz display can never slow it down. The
// display (through the compositor, or the X server) shows the newest frame
// handed over by each of its refreshes: at 60 Hz about one frame in seven
// is never seen; at 70 Hz or more, or with variable refresh, every frame
// is. Without a compositor a refresh may tear between two frames, as a
// real monitor fed at another rate would; that is accepted for exact pacing.

struct SdlVideo::Sdl {
  bool videoInitialised = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frame = nullptr;  // the VGA frame, 328 x 414
  SDL_Texture* stage = nullptr;  // whole-multiple enlargement, nearest
  Size stageSize;
  bool targets = false;  // the renderer can render to textures
  std::unique_ptr<KeyTranslator> keys;
};

namespace {

std::string SdlError(const char* what) {
  std::string message = what;
  const char* detail = SDL_GetError();
  if (detail != nullptr && *detail != '\0') {
    message += " (SDL: ";
    message += detail;
    message += ")";
  }
  return message;
}

}  // namespace

SdlVideo::SdlVideo(Machine& machine, Console& console)
    : machine_(machine), console_(console), sdl_(std::make_unique<Sdl>()) {}

SdlVideo::~SdlVideo() {
  closeWindow();
}

bool SdlVideo::windowOpen() const { return sdl_->window != nullptr; }

HostResult SdlVideo::setVideoMode(std::uint8_t mode) {
  if (mode == 0x13) {
    closeWindow();
    machine_.vga.enterMode13h();
    if (HostResult error = openWindow()) {
      closeWindow();
      machine_.vga.enterTextMode();
      return error;
    }
    pacer_.start();
    machine_.vga.setFrameSink(this);
    return std::nullopt;
  }
  assert(mode == 3);
  closeWindow();
  machine_.vga.enterTextMode();
  console_.clearScreen();
  return std::nullopt;
}

HostResult SdlVideo::openWindow() {
  Sdl& s = *sdl_;
  // The terminal layer owns SIGINT and SIGTERM; SDL must not turn them into
  // quit events of its own.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // Keep the desktop's compositor: it is what shows the newest frame at
  // each refresh without tearing.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  constexpr const char* kNoDisplay =
      "cannot show the VGA picture: no display to open a window on "
      "(is DISPLAY or WAYLAND_DISPLAY set?)";
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return HostError{SdlError(kNoDisplay), 1};
  s.videoInitialised = true;
  // Without a display SDL falls back to drivers that show nothing. Those
  // serve only when asked for by name (SDL_VIDEODRIVER, as tests do).
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string name = driver != nullptr ? driver : "";
  if ((name == "offscreen" || name == "dummy") &&
      SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr) {
    return HostError{std::string(kNoDisplay) + " (SDL found only its \"" + name + "\" driver)",
                     1};
  }

  SDL_Rect usable{0, 0, 1024, 768};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const Size size = WindowSizeForMultiple(DefaultMultiple(usable.w, usable.h));
  s.window = SDL_CreateWindow("TallDrifter", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              size.w, size.h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (s.window == nullptr) return HostError{SdlError("cannot open the window"), 1};
  const Size smallest = WindowSizeForMultiple(1);
  SDL_SetWindowMinimumSize(s.window, smallest.w, smallest.h);

  s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED);
  if (s.renderer == nullptr) s.renderer = SDL_CreateRenderer(s.window, -1, 0);
  if (s.renderer == nullptr) return HostError{SdlError("cannot draw in the window"), 1};
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(s.renderer, &info);
  s.targets = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;

  s.frame = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                              Frame::kWidth, Frame::kHeight);
  if (s.frame == nullptr) return HostError{SdlError("cannot create the picture texture"), 1};
  SDL_SetTextureBlendMode(s.frame, SDL_BLENDMODE_NONE);
  // Nearest into the stage; linear straight to the window when render
  // targets are missing (a blurrier picture, but the right one).
  SDL_SetTextureScaleMode(s.frame, s.targets ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);

  // Until the first frame: black.
  SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
  SDL_RenderClear(s.renderer);
  SDL_RenderPresent(s.renderer);

  SDL_ShowWindow(s.window);
  SDL_RaiseWindow(s.window);
  s.keys = std::make_unique<KeyTranslator>(machine_.keyboard);
  return std::nullopt;
}

void SdlVideo::closeWindow() {
  machine_.vga.setFrameSink(nullptr);
  Sdl& s = *sdl_;
  s.keys.reset();
  if (s.stage != nullptr) SDL_DestroyTexture(s.stage);
  if (s.frame != nullptr) SDL_DestroyTexture(s.frame);
  if (s.renderer != nullptr) SDL_DestroyRenderer(s.renderer);
  if (s.window != nullptr) SDL_DestroyWindow(s.window);
  s.stage = s.frame = nullptr;
  s.stageSize = {};
  s.renderer = nullptr;
  s.window = nullptr;
  if (s.videoInitialised) {
    // Only the video subsystem: the music's SDL audio may still be playing,
    // and SDL counts the users of each subsystem. The last one out shuts
    // SDL down (its D-Bus connection among others).
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    s.videoInitialised = false;
  }
}

void SdlVideo::frameDone(const Frame& frame) {
  Sdl& s = *sdl_;
  assert(s.window != nullptr);
  PresentTiming timing;
  timing.finished = MonotonicNow();

  // The frame goes to the screen as soon as it is finished, as a monitor
  // shows what the beam draws; the sleep that follows holds the program
  // back until the frame's deadline, so the next emulated frame begins on
  // the schedule. Events are gathered last, just before the program tests
  // the keyboard.
  SDL_UpdateTexture(s.frame, nullptr, frame.pixels.data(), Frame::kWidth * 4);
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(s.renderer, &outW, &outH);
  const Rect fit = FitPicture(outW, outH);
  SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
  SDL_RenderClear(s.renderer);
  SDL_Texture* source = s.frame;
  if (s.targets) {
    const Size stage = IntegerStage(fit.w, fit.h);
    if (s.stage == nullptr || !(stage == s.stageSize)) {
      if (s.stage != nullptr) SDL_DestroyTexture(s.stage);
      s.stage = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                  stage.w, stage.h);
      s.stageSize = stage;
      if (s.stage != nullptr) SDL_SetTextureScaleMode(s.stage, SDL_ScaleModeLinear);
    }
    if (s.stage != nullptr && SDL_SetRenderTarget(s.renderer, s.stage) == 0) {
      SDL_RenderCopy(s.renderer, s.frame, nullptr, nullptr);
      SDL_SetRenderTarget(s.renderer, nullptr);
      source = s.stage;
    }
  }
  const SDL_Rect dst{fit.x, fit.y, fit.w, fit.h};
  SDL_RenderCopy(s.renderer, source, nullptr, &dst);
  SDL_RenderPresent(s.renderer);
  timing.presented = MonotonicNow();

  const std::uint64_t reanchorsBefore = pacer_.reanchors();
  SleepUntil(pacer_.frameFinished(timing.presented));
  if (observer_ != nullptr) {
    timing.woke = MonotonicNow();
    timing.deadline = pacer_.currentDeadline();
    timing.reanchored = pacer_.reanchors() != reanchorsBefore;
    observer_->framePresented(timing);
  }

  pollEvents();
  if (breakPoll_ != nullptr && breakPoll_()) machine_.requestQuit();
}

void SdlVideo::pollEvents() {
  Sdl& s = *sdl_;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT:
        machine_.requestQuit();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) machine_.requestQuit();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const SDL_KeyboardEvent& k = event.key;
        const WindowAction action = s.keys->keyEvent(
            k.keysym.scancode, k.state == SDL_PRESSED, k.repeat != 0, k.keysym.mod);
        if (action == WindowAction::ToggleFullscreen) {
          const bool full = (SDL_GetWindowFlags(s.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                            SDL_WINDOW_FULLSCREEN_DESKTOP;
          SDL_SetWindowFullscreen(s.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else if (action == WindowAction::Close) {
          machine_.requestQuit();
        }
        break;
      }
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        // The stage's contents are gone; it is made anew by the next frame.
        if (s.stage != nullptr) SDL_DestroyTexture(s.stage);
        s.stage = nullptr;
        break;
      default:
        break;
    }
  }
}

}  // namespace td::window
