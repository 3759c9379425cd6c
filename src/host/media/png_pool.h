// PNG files written on worker threads: the renderer's frames, which are
// independent of each other, encode side by side while the program runs on.
// Each is written under its unfinished name and renamed when whole
// (unfinished_files.h): a file that fails is removed, never left empty or
// cut short under its own name.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "errors/host_error.h"
#include "host/media/unfinished_files.h"

namespace td::media {

// Called from one thread (the renderer's frame sink). Each image holds its
// own pixels until written, and at most `inFlight` images are held, so the
// memory is bounded and a slow disk makes the caller wait.
class PngPool {
 public:
  // `files` registers the files being written, and outlives the pool.
  PngPool(int threads, std::size_t inFlight, UnfinishedFiles& files);
  ~PngPool();  // waits for the images still queued; their outcome is lost
  PngPool(const PngPool&) = delete;
  PngPool& operator=(const PngPool&) = delete;

  // Queues one image (0x00RRGGBB pixels, row-major) for `path` and returns
  // the outcome of the image queued `inFlight` calls before, waiting for it
  // if need be: a failure always comes back from the same later call,
  // however the threads ran.
  HostResult add(std::string path, std::vector<std::uint32_t> pixels, int width, int height);
  // Waits for every image still queued; the first failure among them in
  // the order they were queued, if any.
  HostResult finish();
  // The files written whole so far.
  std::uint64_t written() const { return written_.load(); }

 private:
  struct Job;
  void work();
  HostResult collectOldest();

  HostResult write(const Job& job);

  const std::size_t inFlight_;
  UnfinishedFiles& files_;
  std::mutex mutex_;
  std::condition_variable queued_;  // workers wait here for a job or the end
  std::condition_variable done_;    // the caller waits here for a job's outcome
  std::deque<std::shared_ptr<Job>> todo_;     // not started yet
  std::deque<std::shared_ptr<Job>> ordered_;  // every job not collected, oldest first
  bool stopping_ = false;
  std::atomic<std::uint64_t> written_{0};
  std::vector<std::thread> workers_;
};

}  // namespace td::media
