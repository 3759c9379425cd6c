/*
 * Passes frames with their sound from the caller to an encoder thread. With Wait, add() puts
 * copies straight into queue_; with Spill, it puts them into incoming_, from which spill() moves
 * them to queue_ or to the spill file, and encode() takes from both. mutex_ guards the queues, the
 * counters and the first error, and is released for copying, file access and encoding; changed_
 * announces every change of state. Frames keep their order because queue_ gets nothing while the
 * file is in use. start() comes first, then add(), then finish(), which joins the threads before
 * closing the encoder.
 */
#include "host/media/video_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

namespace td::media {

namespace {

// A spilled frame, in a record of fixed size: room for the largest frame's
// pixels (text mode's), then its number, text mode, width, height, its
// sound's length and its sound.
constexpr std::size_t kPixelBytes =
    std::size_t{Frame::kTextWidth} * Frame::kHeight * sizeof(std::uint32_t);
constexpr std::size_t kHeaderWords = 5;
// After the pixels come 5 * 8 + 512 * 2 = 1064 bytes of header and sound. The fixed size lets a
// record be found by its index alone.
constexpr std::size_t kRecordBytes = kPixelBytes + kHeaderWords * sizeof(std::uint64_t) +
                                     VideoRecorder::kMaxSoundPerFrame * sizeof(std::int16_t);

// `done`: what pread or pwrite returned.
HostResult Checked(ssize_t done, std::size_t want, bool writing) {
  if (done >= 0 && static_cast<std::size_t>(done) == want) return std::nullopt;
  // A short write is a full disk; a short read, a file cut short.
  const int err = done < 0 ? errno : (writing ? ENOSPC : EIO);
  return HostError{std::string(writing ? "cannot write" : "cannot read") + " the spill file: " +
                       std::strerror(err),
                   1};
}

}  // namespace

VideoRecorder::~VideoRecorder() {
  // Destroying a std::thread that is still joinable would end the program.
  if (running()) (void)finish();
}

HostResult VideoRecorder::openSpillFile(const std::string& videoPath) {
  const auto slash = videoPath.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : videoPath.substr(0, slash + 1);
  // Unnamed, so it is gone with the process whatever happens.
  spillFd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (spillFd_ < 0) {
    // The fallback for file systems without O_TMPFILE: a named file, unlinked as soon as it is
    // open.
    std::string name = dir + "/.talldrifter-spill-XXXXXX";
    spillFd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (spillFd_ < 0) return HostError{videoPath + ": cannot make a spill file: " + std::strerror(errno), 1};
    ::unlink(name.c_str());
  }
  return std::nullopt;
}

HostResult VideoRecorder::start(std::unique_ptr<VideoEncoder> encoder, const std::string& path, const VideoSettings& settings,
                                std::size_t framesInMemory, WhenFull whenFull) {
  assert(!running() && framesInMemory >= 1 && encoder != nullptr);
  encoder_ = std::move(encoder);
  // No thread exists yet, so after a failure running() stays false and finish() has nothing to do.
  if (HostResult error = encoder_->open(path, settings)) return error;
  capacity_ = framesInMemory;
  whenFull_ = whenFull;
  ending_ = placed_ = false;
  error_.reset();
  dropped_ = added_ = 0;
  spillWritten_ = spillRead_ = mostSpilled_ = 0;
  if (whenFull == WhenFull::Spill) {
    if (HostResult error = openSpillFile(path)) {
      (void)encoder_->close();
      return error;
    }
    spill_thread_ = std::thread([this] { spill(); });
  } else {
    // There is no spill thread to set this, and encode() would otherwise never see its condition
    // for ending.
    placed_ = true;
  }
  encoder_thread_ = std::thread([this] { encode(); });
  return std::nullopt;
}

std::unique_ptr<Frame> VideoRecorder::spareFrame() {
  if (spare_.empty()) return nullptr;
  std::unique_ptr<Frame> f = std::move(spare_.back());
  spare_.pop_back();
  return f;
}

bool VideoRecorder::add(const Frame& frame, std::span<const std::int16_t> sound) {
  assert(running() && sound.size() <= kMaxSoundPerFrame);
  std::unique_lock lock(mutex_);
  std::deque<Item>& into = whenFull_ == WhenFull::Spill ? incoming_ : queue_;
  if (whenFull_ == WhenFull::Wait) {
    // An error also ends the wait, since a failed encoder takes no more frames and the queue would
    // stay full.
    changed_.wait(lock, [this] { return queue_.size() < capacity_ || error_; });
  }
  if (error_) return false;
  // Reached only with Spill, as the wait above leaves room in queue_. The frame is counted as lost
  // so that the caller need not wait.
  if (into.size() >= capacity_) {
    ++dropped_;
    return false;
  }
  Item item;
  // Used frames come back through spare_, so their pixel buffers can be reused and need not be
  // allocated for each frame.
  item.frame = spareFrame();
  lock.unlock();
  // The copy is made outside the lock; a new frame only while the queues
  // grow past their longest so far.
  if (!item.frame) item.frame = std::make_unique<Frame>();
  *item.frame = frame;
  item.sound.assign(sound.begin(), sound.end());
  lock.lock();
  into.push_back(std::move(item));
  ++added_;
  lock.unlock();
  changed_.notify_all();
  return true;
}

HostResult VideoRecorder::writeSpilled(std::uint64_t index, const Item& item) {
  const Frame& f = *item.frame;
  const std::size_t pixelBytes = f.pixels.size() * sizeof(std::uint32_t);
  assert(pixelBytes <= kPixelBytes);
  // Zero-filled, so the unused part of the sound area has defined contents.
  std::vector<std::uint8_t> tail(kRecordBytes - kPixelBytes, 0);
  const std::uint64_t header[kHeaderWords] = {f.number, f.textMode ? 1u : 0u,
                                              static_cast<std::uint64_t>(f.width),
                                              static_cast<std::uint64_t>(f.height), item.sound.size()};
  std::memcpy(tail.data(), header, sizeof header);
  if (!item.sound.empty()) {  // an empty vector's data() may be null
    std::memcpy(tail.data() + sizeof header, item.sound.data(), item.sound.size() * sizeof(std::int16_t));
  }
  // Record 2 starts at 2 * kRecordBytes. Pixels smaller than the largest frame leave a gap before
  // the tail, which always sits kPixelBytes into the record.
  const auto at = static_cast<off_t>(index * kRecordBytes);
  const ssize_t a = ::pwrite(spillFd_, f.pixels.data(), pixelBytes, at);
  if (HostResult e = Checked(a, pixelBytes, true)) return e;
  const ssize_t b = ::pwrite(spillFd_, tail.data(), tail.size(), at + static_cast<off_t>(kPixelBytes));
  return Checked(b, tail.size(), true);
}

HostResult VideoRecorder::readSpilled(std::uint64_t index, Item& item) {
  // The tail is read first because its header gives the size of the pixels.
  std::vector<std::uint8_t> tail(kRecordBytes - kPixelBytes);
  const auto at = static_cast<off_t>(index * kRecordBytes);
  const ssize_t b = ::pread(spillFd_, tail.data(), tail.size(), at + static_cast<off_t>(kPixelBytes));
  if (HostResult e = Checked(b, tail.size(), false)) return e;
  std::uint64_t header[kHeaderWords];
  std::memcpy(header, tail.data(), sizeof header);
  Frame& f = *item.frame;
  f.number = header[0];
  f.textMode = header[1] != 0;
  f.width = static_cast<int>(header[2]);
  f.height = static_cast<int>(header[3]);
  f.pixels.resize(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height));
  const std::size_t pixelBytes = f.pixels.size() * sizeof(std::uint32_t);
  if (pixelBytes > kPixelBytes) return HostError{"the spill file is damaged", 1};
  const ssize_t a = ::pread(spillFd_, f.pixels.data(), pixelBytes, at);
  if (HostResult e = Checked(a, pixelBytes, false)) return e;
  // The limit keeps the copy below within the tail.
  item.sound.resize(std::min<std::uint64_t>(header[4], kMaxSoundPerFrame));
  if (!item.sound.empty()) {
    std::memcpy(item.sound.data(), tail.data() + sizeof header, item.sound.size() * sizeof(std::int16_t));
  }
  return std::nullopt;
}

// Spill: takes each frame handed over at once, to the encoder's queue
// when it has room and nothing waits in the spill file, else to the file.
void VideoRecorder::spill() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !incoming_.empty() || ending_ || error_; });
    if (error_ || incoming_.empty()) break;  // failed, or ending with all placed
    Item item = std::move(incoming_.front());
    incoming_.pop_front();
    // Equal counts mean that encode() has read each record, so none is lost by starting again at
    // index 0.
    if (spillRead_ == spillWritten_ && spillWritten_ > 0) {
      // The encoder has caught up: the file starts over, empty.
      spillRead_ = spillWritten_ = 0;
      if (::ftruncate(spillFd_, 0) != 0) {
        // Only space not given back; the records are rewritten anyway.
      }
    }
    // Once a record is in the file, newer frames must follow it there even when queue_ has room,
    // or they would be encoded before it. The reset above opens the direct way again.
    if (spillWritten_ == 0 && queue_.size() < capacity_) {
      queue_.push_back(std::move(item));
    } else {
      // The lock is released for the disk write, so add() and encode() can go on meanwhile. Only
      // this thread changes spillWritten_, so the index stays valid.
      const std::uint64_t index = spillWritten_;
      lock.unlock();
      HostResult error = writeSpilled(index, item);
      lock.lock();
      if (error) {
        error_ = HostError{error->message, 1};
        break;
      }
      spare_.push_back(std::move(item.frame));
      // Counted only after the write, so encode() never reads a record that is still incomplete.
      ++spillWritten_;
      mostSpilled_ = std::max(mostSpilled_, spillWritten_ - spillRead_);
    }
    changed_.notify_all();
  }
  // Set on failure too. encode() may end only after this, since until then a frame could still be
  // on its way from incoming_.
  placed_ = true;
  changed_.notify_all();
}

void VideoRecorder::encode() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] {
      return !queue_.empty() || spillRead_ < spillWritten_ || (ending_ && placed_) || error_;
    });
    if (error_) break;
    Item item;
    if (!queue_.empty()) {
      // Older than anything in the spill file.
      item = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
    } else if (spillRead_ < spillWritten_) {
      // spillRead_ moves on only after the read. Until then the counts differ, and spill() cannot
      // truncate the file or reuse this record.
      const std::uint64_t index = spillRead_;
      item.frame = spareFrame();
      lock.unlock();
      if (!item.frame) item.frame = std::make_unique<Frame>();
      if (HostResult error = readSpilled(index, item)) {
        lock.lock();
        error_ = error;
        break;
      }
      lock.lock();
      ++spillRead_;
      lock.unlock();
    } else {
      break;  // ending, and everything is encoded
    }
    // Announced before the slow encoding, so that a waiting add() can use the free place at once.
    changed_.notify_all();
    HostResult error = encoder_->addFrame(*item.frame);
    if (!error) error = encoder_->addSound(item.sound);
    lock.lock();
    // The frame goes back even when encoding failed; add() or a later read from the file takes it
    // from here.
    spare_.push_back(std::move(item.frame));
    if (error) {
      error_ = error;
      break;
    }
  }
  // After an error nothing takes the waiting frames any more, so they are released here.
  if (error_) {
    queue_.clear();
    incoming_.clear();
  }
  changed_.notify_all();
}

HostResult VideoRecorder::finish() {
  if (!running()) return std::nullopt;
  {
    // Set under the lock, so that a thread between testing its condition and going to sleep cannot
    // miss the notification.
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (spill_thread_.joinable()) spill_thread_.join();
  encoder_thread_.join();
  // Both threads have ended, so the encoder is used by one thread at a time, as it requires.
  HostResult closed = encoder_->close();
  if (spillFd_ >= 0) ::close(spillFd_);
  spillFd_ = -1;
  spare_.clear();
  std::lock_guard lock(mutex_);
  // An error met while recording comes before one from closing, as it happened first.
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

std::uint64_t VideoRecorder::framesSpilled() const {
  std::lock_guard lock(mutex_);
  // With 10 records written and 7 taken, 3 are still waiting.
  return spillWritten_ - spillRead_;
}

std::uint64_t VideoRecorder::mostSpilled() const {
  std::lock_guard lock(mutex_);
  return mostSpilled_;
}

}  // namespace td::media
