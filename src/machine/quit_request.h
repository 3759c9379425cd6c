// The host's request that the running effect end: the window was closed, a
// break came, or a scripted run reached its last frame.
#pragma once

namespace td {

// Raised by the host's frame sink (Machine::requestQuit); asked by the
// effects after each retrace wait.
class QuitRequest {
 public:
  virtual ~QuitRequest() = default;
  virtual bool quitRequested() const = 0;
};

}  // namespace td
