#include "host/media/video_recorder.h"

#include <cassert>

namespace td::media {

VideoRecorder::~VideoRecorder() {
  if (running()) (void)finish();
}

HostResult VideoRecorder::start(const std::string& path, const VideoSettings& settings,
                                std::size_t framesInMemory, WhenFull whenFull) {
  assert(!running() && framesInMemory >= 1);
  if (HostResult error = encoder_.open(path, settings)) return error;
  capacity_ = framesInMemory;
  whenFull_ = whenFull;
  ending_ = false;
  error_.reset();
  dropped_ = added_ = 0;
  thread_ = std::thread([this] { run(); });
  return std::nullopt;
}

bool VideoRecorder::add(const Frame& frame, std::span<const std::int16_t> sound) {
  assert(running());
  std::unique_lock lock(mutex_);
  if (whenFull_ == WhenFull::Wait) {
    changed_.wait(lock, [this] { return queue_.size() < capacity_ || error_; });
  }
  if (error_) return false;
  if (queue_.size() >= capacity_) {
    ++dropped_;
    return false;
  }
  Item item;
  if (!spare_.empty()) {
    item.frame = std::move(spare_.back());
    spare_.pop_back();
  }
  lock.unlock();
  // The copy is made outside the lock; a new frame only while the queue
  // grows past its longest so far.
  if (!item.frame) item.frame = std::make_unique<Frame>();
  *item.frame = frame;
  item.sound.assign(sound.begin(), sound.end());
  lock.lock();
  queue_.push_back(std::move(item));
  ++added_;
  lock.unlock();
  changed_.notify_all();
  return true;
}

void VideoRecorder::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !queue_.empty() || ending_; });
    if (queue_.empty()) break;  // ending, and everything is encoded
    Item item = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    changed_.notify_all();
    HostResult error = encoder_.addFrame(*item.frame);
    if (!error) error = encoder_.addSound(item.sound);
    lock.lock();
    spare_.push_back(std::move(item.frame));
    if (error) {
      error_ = error;
      queue_.clear();
      changed_.notify_all();
      break;
    }
  }
}

HostResult VideoRecorder::finish() {
  if (!running()) return std::nullopt;
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
  HostResult closed = encoder_.close();
  spare_.clear();
  std::lock_guard lock(mutex_);
  return error_ ? error_ : closed;
}

bool VideoRecorder::failed() const {
  std::lock_guard lock(mutex_);
  return error_.has_value();
}

std::uint64_t VideoRecorder::framesDropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

std::uint64_t VideoRecorder::framesAdded() const {
  std::lock_guard lock(mutex_);
  return added_;
}

}  // namespace td::media
