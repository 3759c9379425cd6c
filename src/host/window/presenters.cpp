#include "host/window/presenters.h"

#include <cstring>
#include <vector>

#include "host/scale/picture_geometry.h"
#include "host/scale/sharp_scale.h"
#include "host/window/present_path.h"

namespace td::window {

using scale::ConstImage;
using scale::FitPicture;
using scale::IntegerStage;
using scale::Rect;
using scale::SharpScaler;
using scale::Size;
using scale::TargetWrites;

namespace {

// The frame scaled in one pass into the window's own surface; only the
// picture's rectangle is written and sent, the bars once per size.
class SurfacePresenter final : public Presenter {
 public:
  explicit SurfacePresenter(SDL_Window* window) : window_(window) {}

  Size present(const Frame& frame, const std::vector<std::uint8_t>& changedRows) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return {};  // the window is gone or minimised; the next frame tries again
    if (surface != surface_ || surface->w != size_.w || surface->h != size_.h ||
        !(frameSize_ == Size{frame.width, frame.height})) {
      surface_ = surface;
      size_ = {surface->w, surface->h};
      frameSize_ = {frame.width, frame.height};  // a mode switch: a frame of another size
      whole_ = true;
    }
    const Rect fit = FitPicture(surface->w, surface->h);
    if (whole_) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    const Uint32 format = surface->format->format;
    auto* origin = static_cast<Uint8*>(surface->pixels) + std::ptrdiff_t{fit.y} * surface->pitch +
                   std::ptrdiff_t{fit.x} * surface->format->BytesPerPixel;
    const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
    if (!direct) whole_ = true;  // converted whole (not a case that needs speed)
    if (whole_ || changedRows.empty()) {
      runs_.assign(1, {0, fit.h});
      if (direct) {
        // The frame's own layout (0x00RRGGBB): straight in.
        scaler_.scale(FrameImage(frame), {reinterpret_cast<std::uint32_t*>(origin), fit.w, fit.h,
                                          surface->pitch / 4});
      } else {
        converted_.resize(static_cast<std::size_t>(fit.w) * fit.h);
        scaler_.scale(FrameImage(frame), {converted_.data(), fit.w, fit.h, fit.w});
        SDL_ConvertPixels(fit.w, fit.h, SDL_PIXELFORMAT_RGB888, converted_.data(), fit.w * 4,
                          format, origin, surface->pitch);
      }
    } else {
      // Only the window rows that show a changed frame row are scaled and
      // sent: the rest of the window already shows them.
      scaler_.scaleChanged(FrameImage(frame),
                           {reinterpret_cast<std::uint32_t*>(origin), fit.w, fit.h, surface->pitch / 4},
                           changedRows, runs_);
    }
    if (whole_) {
      SDL_UpdateWindowSurface(window_);
    } else if (!runs_.empty()) {
      rects_.clear();
      for (const SharpScaler::RowRun& run : runs_) {
        rects_.push_back({fit.x, fit.y + run.first, fit.w, run.end - run.first});
      }
      SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
    }
    whole_ = false;
    return {fit.w, fit.h};
  }

  void invalidate() override { whole_ = true; }

 private:
  SDL_Window* const window_;
  SDL_Surface* surface_ = nullptr;  // the surface last drawn into, and its size
  Size size_;
  Size frameSize_;  // of the frame last drawn
  bool whole_ = true;
  SharpScaler scaler_{TargetWrites::Streaming};  // the X server reads the surface, not this process
  std::vector<SharpScaler::RowRun> runs_;  // the window rows written
  std::vector<SDL_Rect> rects_;
  std::vector<std::uint32_t> converted_;  // for surfaces in other pixel formats
};

// A streaming texture for frames of w x h. Nearest into the stage; linear
// straight to the window when render targets are missing (a blurrier
// picture, but the right one).
SDL_Texture* MakeFrameTexture(SDL_Renderer* renderer, int w, int h, bool targets) {
  SDL_Texture* frame =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (frame == nullptr) return nullptr;
  SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(frame, targets ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  return frame;
}

// Sharp scaling on the graphics card: nearest neighbour into the
// whole-multiple stage, then linear into the centred 4:3 rectangle.
class TexturePresenter final : public Presenter {
 public:
  TexturePresenter(SDL_Renderer* renderer, SDL_Texture* frame, bool targets)
      : renderer_(renderer), frame_(frame), targets_(targets) {}

  ~TexturePresenter() override {
    if (stage_ != nullptr) SDL_DestroyTexture(stage_);
    SDL_DestroyTexture(frame_);
    SDL_DestroyRenderer(renderer_);
  }

  Size present(const Frame& frame, const std::vector<std::uint8_t>&) override {
    if (!(frameSize_ == Size{frame.width, frame.height})) {
      // A mode switch: a texture for frames of the new size.
      SDL_Texture* resized = MakeFrameTexture(renderer_, frame.width, frame.height, targets_);
      if (resized == nullptr) return {};  // the next frame tries again
      SDL_DestroyTexture(frame_);
      frame_ = resized;
      frameSize_ = {frame.width, frame.height};
    }
    SDL_UpdateTexture(frame_, nullptr, frame.pixels.data(), frame.width * 4);
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    const Rect fit = FitPicture(outW, outH);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_Texture* source = frame_;
    if (targets_) {
      const Size stage = IntegerStage(fit.w, fit.h, frame.width, frame.height);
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
    return {fit.w, fit.h};
  }

  // The stage's contents may be gone (render targets reset); the next
  // frame makes it anew.
  void invalidate() override {
    if (stage_ != nullptr) SDL_DestroyTexture(stage_);
    stage_ = nullptr;
  }

 private:
  SDL_Renderer* const renderer_;
  SDL_Texture* frame_;            // the VGA frame
  Size frameSize_{Frame::kWidth, Frame::kHeight};
  SDL_Texture* stage_ = nullptr;  // whole-multiple enlargement, nearest
  Size stageSize_;
  const bool targets_;  // the renderer can render to textures
};

// GL_RENDERER of the renderer's context, current on this thread after
// SDL_CreateRenderer; empty for other renderers.
std::string GlRendererName(const SDL_RendererInfo& info) {
  if (info.name == nullptr || std::strncmp(info.name, "opengl", 6) != 0) return {};
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return {};
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* name = getString(kGlRenderer);
  return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

}  // namespace

ConstImage FrameImage(const Frame& frame) {
  return {frame.pixels.data(), frame.width, frame.height, frame.width};
}

std::string SdlError(const std::string& what) {
  std::string message = what;
  const char* detail = SDL_GetError();
  if (detail != nullptr && *detail != '\0') message += " (SDL: " + std::string(detail) + ")";
  return message;
}

std::unique_ptr<Presenter> MakeSurfacePresenter(SDL_Window* window) {
  return std::make_unique<SurfacePresenter>(window);
}

std::unique_ptr<Presenter> MakeTexturePresenter(SDL_Window* window, bool acceptSoftware,
                                                std::string& error) {
  error.clear();
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) {
    error = SdlError("cannot draw in the window");
    return nullptr;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  if (!acceptSoftware && SoftwareRenderer(info.name != nullptr ? info.name : "", GlRendererName(info))) {
    SDL_DestroyRenderer(renderer);
    return nullptr;
  }
  const bool targets = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
  SDL_Texture* frame = MakeFrameTexture(renderer, Frame::kWidth, Frame::kHeight, targets);
  if (frame == nullptr) {
    error = SdlError("cannot create the picture texture");
    SDL_DestroyRenderer(renderer);
    return nullptr;
  }
  return std::make_unique<TexturePresenter>(renderer, frame, targets);
}

}  // namespace td::window
