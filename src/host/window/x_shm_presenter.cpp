#include "host/window/x_shm_presenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/scale/picture_geometry.h"
// Xlib's types and macros (None, Status, ...) stay in this file.
#include <SDL_syswm.h>

namespace td::window {

using scale::FitPicture;
using scale::Image;
using scale::Rect;
using scale::SharpScaler;
using scale::Size;

namespace {

// xcb's replies are the caller's to free().
struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Whether `visual` of `depth` on the screen of `root` shows the frame's
// 0x00RRGGBB words as they are in this process's memory.
bool FrameLayout(xcb_connection_t* c, xcb_window_t root, std::uint8_t depth, xcb_visualid_t visual) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const auto order = std::endian::native == std::endian::little ? XCB_IMAGE_ORDER_LSB_FIRST
                                                                : XCB_IMAGE_ORDER_MSB_FIRST;
  if (depth != 24 || setup->image_byte_order != order) return false;
  bool wide = false;
  const xcb_format_t* formats = xcb_setup_pixmap_formats(setup);
  for (int i = 0; i < xcb_setup_pixmap_formats_length(setup); ++i) {
    if (formats[i].depth == depth) wide = formats[i].bits_per_pixel == 32;
  }
  if (!wide) return false;
  for (auto s = xcb_setup_roots_iterator(setup); s.rem > 0; xcb_screen_next(&s)) {
    if (s.data->root != root) continue;
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem > 0; xcb_depth_next(&d)) {
      if (d.data->depth != depth) continue;
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
        const xcb_visualtype_t& t = *v.data;
        if (t.visual_id != visual) continue;
        // SDL gives a DirectColor window a colormap of straight ramps
        // (where the X server offers that class, it takes it), so its
        // pixels are their colours as on a TrueColor one: SDL's own
        // surface sends them so too.
        const bool colour = t._class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                            t._class == XCB_VISUAL_CLASS_DIRECT_COLOR;
        return colour && t.red_mask == 0xFF0000 && t.green_mask == 0xFF00 && t.blue_mask == 0xFF;
      }
    }
  }
  return false;
}

}  // namespace

std::unique_ptr<XShmPresenter> XShmPresenter::Make(SDL_Window* window, std::string& why) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    why = "not an X11 window";
    return nullptr;
  }
  xcb_connection_t* c = xcb_connect(DisplayString(info.info.x11.display), nullptr);
  if (xcb_connection_has_error(c) != 0) {
    xcb_disconnect(c);
    why = "cannot connect to the X server";
    return nullptr;
  }
  const auto xWindow = static_cast<xcb_window_t>(info.info.x11.window);
  std::unique_ptr<XShmPresenter> p(new XShmPresenter(window, c, xWindow));
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
  if (shm == nullptr || shm->present == 0) {
    why = "the X server has no MIT-SHM";
    return nullptr;
  }
  p->completionEvent_ = static_cast<std::uint8_t>(shm->first_event + XCB_SHM_COMPLETION);
  const Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, xWindow), nullptr));
  const Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xWindow), nullptr));
  if (geometry == nullptr || attributes == nullptr) {
    why = "cannot look at the window";
    return nullptr;
  }
  if (!FrameLayout(c, geometry->root, geometry->depth, attributes->visual)) {
    why = "the window's visual is not 24-bit colour at 32 bits per pixel";
    return nullptr;
  }
  p->gc_ = xcb_generate_id(c);
  const std::uint32_t values[] = {0, 0};  // black (the visual's masks), no exposure events
  xcb_create_gc(c, p->gc_, xWindow, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window, &w, &h);
  const Rect fit = FitPicture(w, h);
  if (!p->makeImage({fit.w, fit.h}, why)) return nullptr;
  return p;
}

XShmPresenter::XShmPresenter(SDL_Window* window, xcb_connection_t* connection, std::uint32_t xWindow)
    : window_(window), connection_(connection), xWindow_(xWindow) {}

XShmPresenter::~XShmPresenter() { release(); }

void XShmPresenter::release() {
  if (connection_ == nullptr) return;
  dropImage();
  if (gc_ != 0) xcb_free_gc(connection_, gc_);
  // Sends what is queued; on a connection the server dropped, nothing.
  xcb_disconnect(connection_);
  connection_ = nullptr;
}

bool XShmPresenter::makeImage(Size size, std::string& why) {
  const int stride = (size.w + 3) & ~3;
  const std::size_t bytes = std::size_t(stride) * std::size_t(size.h) * sizeof(std::uint32_t);
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) {
    why = std::string("no shared memory for the picture: ") + std::strerror(errno);
    return false;
  }
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    why = std::string("cannot map the picture's shared memory: ") + std::strerror(errno);
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  const xcb_shm_seg_t segment = xcb_generate_id(connection_);
  xcb_generic_error_t* error =
      xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment, std::uint32_t(id), 1));
  // Gone once both sides detach, however this process ends.
  shmctl(id, IPC_RMID, nullptr);
  if (error != nullptr || xcb_connection_has_error(connection_) != 0) {
    std::free(error);
    shmdt(address);
    why = "the X server cannot attach the picture's shared memory (a remote display?)";
    return false;
  }
  segment_ = segment;
  pixels_ = static_cast<std::uint32_t*>(address);
  imageSize_ = size;
  stride_ = stride;
  return true;
}

void XShmPresenter::dropImage() {
  if (segment_ == 0) return;
  awaitPut();
  xcb_shm_detach(connection_, segment_);
  shmdt(pixels_);
  segment_ = 0;
  pixels_ = nullptr;
  imageSize_ = {};
}

void XShmPresenter::awaitPut() {
  while (putPending_) {
    xcb_generic_event_t* event = xcb_poll_for_event(connection_);
    if (event == nullptr && xcb_connection_has_error(connection_) == 0) {
      event = xcb_wait_for_event(connection_);
    }
    if (event == nullptr) {  // the connection is gone: no put to wait for
      putPending_ = false;
      break;
    }
    // The put's completion (one put at a time asks for one), or the
    // error (0) of the put or a later request: the window went away.
    const std::uint8_t type = event->response_type & 0x7F;
    const bool fromPut = static_cast<std::int32_t>(event->full_sequence - putSequence_) >= 0;
    if (type == completionEvent_ || (type == 0 && fromPut)) putPending_ = false;
    std::free(event);
  }
}

Size XShmPresenter::fallBack(const Frame& frame) {
  release();
  fallback_ = MakeSurfacePresenter(window_);
  return fallback_->present(frame, {});
}

void XShmPresenter::invalidate() {
  whole_ = true;
  if (fallback_ != nullptr) fallback_->invalidate();
}

Size XShmPresenter::present(const Frame& frame, const std::vector<std::uint8_t>& changedRows) {
  if (fallback_ != nullptr) return fallback_->present(frame, changedRows);
  // This connection lost: SDL's surface on SDL's connection, which finds
  // the display's loss where that is what happened (display_loss.h).
  if (xcb_connection_has_error(connection_) != 0) return fallBack(frame);
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window_, &w, &h);
  if (w <= 0 || h <= 0) return {};
  const Size frameSize{frame.width, frame.height};
  if (!(Size{w, h} == windowSize_) || !(frameSize == frameSize_)) {
    windowSize_ = {w, h};
    frameSize_ = frameSize;  // a mode switch: a frame of another size
    whole_ = true;
  }
  const Rect fit = FitPicture(w, h);
  awaitPut();
  if (!(Size{fit.w, fit.h} == imageSize_)) {
    dropImage();
    std::string why;
    if (!makeImage({fit.w, fit.h}, why)) return fallBack(frame);
    whole_ = true;
  }
  const Image to{pixels_, fit.w, fit.h, stride_};
  if (whole_ || changedRows.empty()) {
    runs_.assign(1, {0, fit.h});
    scaler_.scale(FrameImage(frame), to);
  } else {
    scaler_.scaleChanged(FrameImage(frame), to, changedRows, runs_);
  }
  if (whole_) {
    const auto side = [](int first, int end) { return static_cast<std::uint16_t>(end - first); };
    const xcb_rectangle_t bars[] = {
        {0, 0, side(0, w), side(0, fit.y)},
        {0, static_cast<std::int16_t>(fit.y + fit.h), side(0, w), side(fit.y + fit.h, h)},
        {0, static_cast<std::int16_t>(fit.y), side(0, fit.x), side(0, fit.h)},
        {static_cast<std::int16_t>(fit.x + fit.w), static_cast<std::int16_t>(fit.y),
         side(fit.x + fit.w, w), side(0, fit.h)},
    };
    xcb_poly_fill_rectangle(connection_, xWindow_, gc_, 4, bars);
  }
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    const SharpScaler::RowRun& run = runs_[i];
    // One completion, for the last put: the server does them in order.
    const bool last = i + 1 == runs_.size();
    const xcb_void_cookie_t put = xcb_shm_put_image(
        connection_, xWindow_, gc_, static_cast<std::uint16_t>(stride_),
        static_cast<std::uint16_t>(fit.h), 0, static_cast<std::uint16_t>(run.first),
        static_cast<std::uint16_t>(fit.w), static_cast<std::uint16_t>(run.end - run.first),
        static_cast<std::int16_t>(fit.x), static_cast<std::int16_t>(fit.y + run.first), 24,
        XCB_IMAGE_FORMAT_Z_PIXMAP, last ? 1 : 0, segment_, 0);
    if (last) {
      putSequence_ = put.sequence;
      putPending_ = true;
    }
  }
  xcb_flush(connection_);
  whole_ = false;
  return {fit.w, fit.h};
}

}  // namespace td::window
