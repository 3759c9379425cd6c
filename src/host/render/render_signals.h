// The renderer's signals, taken as the window takes them: SIGINT, SIGTERM
// and SIGHUP stop the run at the end of the frame, every file is finished
// whole, and the program says so and ends with 128 + the signal. A second
// one while the files are finished ends the program at once, removing the
// files not yet whole. SIGPIPE is ignored: a write to a pipe or FIFO whose
// reader has gone fails with EPIPE, a write failure of that file like any
// other.
//
// The signals are taken by a thread of its own with sigwait(), blocked in
// every other thread, so that what they do needs no async-signal-safe code.
#pragma once

#include <pthread.h>

#include <atomic>
#include <string>

#include "app/platform.h"
#include "host/media/unfinished_files.h"

namespace td::render {

class RenderSignals final : public BreakFlag {
 public:
  // First thing in main, before any other thread starts, so that every
  // thread to come has the signals blocked. `files` outlives this object.
  explicit RenderSignals(media::UnfinishedFiles& files);
  // Stops the signal thread; signals that come later stay blocked.
  ~RenderSignals() override;
  RenderSignals(const RenderSignals&) = delete;
  RenderSignals& operator=(const RenderSignals&) = delete;

  // Asked by the frame sink after each frame and by the main routine.
  bool raised() const override { return first_.load() != 0; }
  // The first signal that came, 0 for none.
  int signal() const { return first_.load(); }

  // "SIGINT", "SIGTERM", "SIGHUP".
  static std::string Name(int signal);

 private:
  void wait();

  media::UnfinishedFiles& files_;
  std::atomic<int> first_{0};
  std::atomic<bool> ending_{false};
  pthread_t thread_{};
  bool started_ = false;
};

}  // namespace td::render
