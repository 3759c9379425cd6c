// The CPU path's frames to the X server without waiting for it.
//
// SDL's window surface ends every present with XSync (on X11,
// SDL_UpdateWindowSurfaceRects): a round trip in which the window's thread
// sleeps until the server answers, a second wake-up for every frame. This
// presenter has an X connection of its own (xcb) and draws into SDL's
// window: a System V shared-memory image of the picture's size (MIT-SHM),
// which the sharp scaler writes into; the changed rows are put with a
// completion event asked for and flushed, with no sync. Before the image
// is written again the completion is taken: by the next frame it has come
// (a read that does not wait), and only if not is it waited for. Its
// events reach this connection alone, so SDL's event pump never sees them
// and nothing wakes for them. The bars around the picture are the X
// server's own fill.
//
// Made, used and destroyed on the window's thread, while the window lives.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/scale/sharp_scale.h"
#include "host/window/presenters.h"

struct xcb_connection_t;

namespace td::window {

class XShmPresenter final : public Presenter {
 public:
  // For SDL's window `window`; nullptr with the reason in `why` where it
  // cannot be had: not X11, no MIT-SHM, a window visual other than 24-bit
  // true colour at 32 bits per pixel with 0xFF0000/0xFF00/0xFF masks (the
  // frame's own layout), or a first image that cannot be made and
  // attached (checked with a round trip: a remote display cannot attach
  // this machine's memory). The surface presenter serves there.
  static std::unique_ptr<XShmPresenter> Make(SDL_Window* window, std::string& why);
  ~XShmPresenter() override;
  XShmPresenter(const XShmPresenter&) = delete;
  XShmPresenter& operator=(const XShmPresenter&) = delete;

  // An image for a new picture size that cannot be made, or this
  // connection's loss, hands this and every later present to the surface
  // presenter.
  scale::Size present(const Frame& frame, const std::vector<std::uint8_t>& changedRows) override;
  void invalidate() override;

  // Returns once the X server has done the last put (its completion or its
  // error came, or the connection is gone). Before the image is written
  // again; for tests, before they read the window back.
  void awaitPut();

 private:
  XShmPresenter(SDL_Window* window, xcb_connection_t* connection, std::uint32_t xWindow);
  // The image for a picture of `size`, attached to the server; false with
  // the reason in `why`.
  bool makeImage(scale::Size size, std::string& why);
  void dropImage();
  // Lets the X connection go.
  void release();
  // The surface presenter from now on, starting with `frame`, whole.
  scale::Size fallBack(const Frame& frame);

  SDL_Window* const window_;
  xcb_connection_t* connection_;
  const std::uint32_t xWindow_;
  std::uint32_t gc_ = 0;             // black foreground, for the bars
  std::uint8_t completionEvent_ = 0;  // MIT-SHM's completion event's type
  // The shared image: rows of stride_ pixels (whole 16 bytes, as the
  // streaming stores want them).
  std::uint32_t segment_ = 0;  // the server's name for it; 0: none
  std::uint32_t* pixels_ = nullptr;
  scale::Size imageSize_;
  int stride_ = 0;
  bool putPending_ = false;     // a put whose completion was not taken yet
  std::uint32_t putSequence_ = 0;
  scale::Size windowSize_;  // of the window when last drawn
  scale::Size frameSize_;   // of the frame last drawn
  bool whole_ = true;
  scale::SharpScaler scaler_{scale::TargetWrites::Streaming};  // the X server reads the image
  std::vector<scale::SharpScaler::RowRun> runs_;  // the image rows written
  std::unique_ptr<Presenter> fallback_;
};

}  // namespace td::window
