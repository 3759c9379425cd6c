#include "host/window/window_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <SDL.h>
// Xlib's types and macros (None, Status, ...) stay in this file.
#include <SDL_syswm.h>

#include <cstdint>
#include <ctime>

namespace td::window {

WindowWait::WindowWait() : signal_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WindowWait::~WindowWait() {
  if (signal_ >= 0) ::close(signal_);
}

void WindowWait::signal() {
  const std::uint64_t one = 1;
  // Fails only when the counter is full, and then the wait returns anyway.
  [[maybe_unused]] const ssize_t written = ::write(signal_, &one, sizeof one);
}

void WindowWait::wait(MonoNs until, bool withSocket) {
  pollfd fds[2] = {{signal_, POLLIN, 0}, {socket_, POLLIN, 0}};
  const MonoNs left = until - MonotonicNow();
  timespec timeout{0, 0};
  if (left > 0) timeout = {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
  // A signal handled on this thread (the terminal's) ends the wait early;
  // the caller looks at its work and waits again.
  const bool socket = withSocket && socket_ >= 0;
  if (ppoll(fds, socket ? 2 : 1, &timeout, nullptr) <= 0) return;
  if ((fds[0].revents & POLLIN) != 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(signal_, &count, sizeof count);
  }
  if (socket && (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) socket_ = -1;
}

namespace {

// The window's X connection; null on other video drivers.
Display* X11Display(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return nullptr;
  }
  return info.info.x11.display;
}

}  // namespace

int DisplaySocket(SDL_Window* window) {
  Display* const display = X11Display(window);
  return display != nullptr ? ConnectionNumber(display) : -1;
}

bool EventsQueued(SDL_Window* window) {
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) return true;
  Display* const display = X11Display(window);
  return display == nullptr || XEventsQueued(display, QueuedAfterReading) > 0;
}

}  // namespace td::window
