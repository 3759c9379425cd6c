#include "host/render/render_signals.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace td::render {

namespace {

// The break signals, and the one the destructor ends the thread with (a
// real-time signal nothing else sends).
sigset_t Waited() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGRTMIN}) sigaddset(&set, s);
  return set;
}

}  // namespace

std::string RenderSignals::Name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signal);
  }
}

RenderSignals::RenderSignals(media::UnfinishedFiles& files) : files_(files) {
  std::signal(SIGPIPE, SIG_IGN);
  const sigset_t set = Waited();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  started_ = pthread_create(
                 &thread_, nullptr,
                 [](void* self) -> void* {
                   static_cast<RenderSignals*>(self)->wait();
                   return nullptr;
                 },
                 this) == 0;
  // Without the thread the signals keep their default actions.
  if (!started_) pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

RenderSignals::~RenderSignals() {
  if (!started_) return;
  ending_.store(true);
  pthread_kill(thread_, SIGRTMIN);
  pthread_join(thread_, nullptr);
}

void RenderSignals::wait() {
  const sigset_t set = Waited();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (signal == SIGRTMIN) {
      if (ending_.load()) return;
      continue;  // not ours
    }
    int expected = 0;
    if (first_.compare_exchange_strong(expected, signal)) continue;  // finish the files
    // The second: nothing more is finished, and what is not whole goes.
    files_.removeAll();
    // On a terminal the line replaces the progress bar's.
    const std::string line = std::string(::isatty(STDERR_FILENO) ? "\r\033[K" : "") +
                             "talldrifter-render: " + Name(signal) +
                             " again: stopped at once; the files not yet finished are removed\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    ::_exit(128 + signal);
  }
}

}  // namespace td::render
