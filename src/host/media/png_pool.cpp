#include "host/media/png_pool.h"

#include <cassert>
#include <utility>

#include "host/media/png_writer.h"

namespace td::media {

struct PngPool::Job {
  std::string path;
  std::vector<std::uint32_t> pixels;
  int width = 0;
  int height = 0;
  bool done = false;
  HostResult result;
};

PngPool::PngPool(int threads, std::size_t inFlight, UnfinishedFiles& files)
    : inFlight_(inFlight), files_(files) {
  assert(threads >= 1 && inFlight >= 1);
  for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

PngPool::~PngPool() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so a worker between its test and its wait cannot miss the wake-up.
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void PngPool::work() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [&] { return stopping_ || !todo_.empty(); });
      if (todo_.empty()) return;  // stopping, with nothing left to write
      job = std::move(todo_.front());
      todo_.pop_front();
    }
    HostResult result = write(*job);
    {
      std::lock_guard lock(mutex_);
      job->result = std::move(result);
      job->done = true;
      // The job stays in ordered_ until collected, so its pixels are freed here.
      job->pixels = {};
    }
    done_.notify_all();
  }
}

HostResult PngPool::write(const Job& job) {
  const auto held = files_.hold();
  const std::string writePath = WritePathFor(job.path);
  // Broken off a second time: the run ends at once, and writes nothing more.
  if (!files_.add(writePath, job.path)) return std::nullopt;
  std::string why;
  if (!WriteRgbPng(writePath, job.pixels, job.width, job.height, &why)) {
    files_.abandon(writePath, job.path);
    return AsFinalName(HostError{why}, writePath, job.path);
  }
  HostResult renamed = files_.finish(writePath, job.path);
  // An empty result is success, so only files that were also renamed count.
  if (!renamed) ++written_;
  return renamed;
}

HostResult PngPool::collectOldest() {
  std::unique_lock lock(mutex_);
  std::shared_ptr<Job> oldest = ordered_.front();
  // Waiting releases the lock, but only the calling thread removes from ordered_, so the front
  // stays the same.
  done_.wait(lock, [&] { return oldest->done; });
  ordered_.pop_front();
  return std::move(oldest->result);
}

HostResult PngPool::add(std::string path, std::vector<std::uint32_t> pixels, int width,
                        int height) {
  auto job = std::make_shared<Job>();
  job->path = std::move(path);
  job->pixels = std::move(pixels);
  job->width = width;
  job->height = height;
  HostResult outcome;
  bool full = false;
  {
    std::lock_guard lock(mutex_);
    full = ordered_.size() >= inFlight_;
  }
  // With inFlight 4, the fifth call waits for the first image. Collecting before queueing keeps
  // ordered_ within the limit.
  if (full) outcome = collectOldest();
  {
    std::lock_guard lock(mutex_);
    todo_.push_back(job);
    ordered_.push_back(std::move(job));
  }
  queued_.notify_one();
  return outcome;
}

HostResult PngPool::finish() {
  HostResult first;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (ordered_.empty()) break;
    }
    HostResult outcome = collectOldest();
    // Goes on after a failure, so that no job is left uncollected.
    if (!first) first = std::move(outcome);
  }
  return first;
}

}  // namespace td::media
