// A VideoEncoder on a thread of its own, fed through a queue: whoever makes
// the frames hands each one over with its sound and goes on.
//
// What happens when the encoder is slower than the frames come is the
// caller's choice:
//   Wait   the caller waits while `framesInMemory` frames are queued (the
//          scripted renderer: the run simply goes at the encoder's speed);
//   Spill  the caller never waits (the window: the picture and the sound
//          must not stall). A spill thread takes each frame at once: to the
//          encoder's queue while that holds fewer than `framesInMemory`,
//          else appended to a spill file (raw, 543 KB a frame, unlinked, in
//          the video's directory) that the encoder works through in order
//          once it has caught up with memory. Memory stays bounded (twice
//          `framesInMemory` frames: the hand-over and the encoder's queue);
//          the disk takes the backlog, and the file is emptied whenever the
//          encoder catches up. Only if the spill thread itself cannot write
//          as fast as the frames come (a disk slower than 38 MB/s) are
//          frames lost, and counted.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "errors/host_error.h"
#include "host/media/video_encoder.h"
#include "vga/frame.h"

namespace td::media {

class VideoRecorder {
 public:
  enum class WhenFull { Wait, Spill };

  VideoRecorder() = default;
  // Finishes a recording that still runs (and ignores its result).
  ~VideoRecorder();
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  // Opens the file with `encoder` (on the caller's thread, so that an error
  // comes back at once) and starts the threads.
  HostResult start(std::unique_ptr<VideoEncoder> encoder, const std::string& path, const VideoSettings& settings,
                   std::size_t framesInMemory, WhenFull whenFull);
  // One VGA frame and the sound that goes with it (at most kMaxSoundPerFrame
  // samples). False when the frame was lost (Spill, both queues full) or the
  // encoder has failed.
  bool add(const Frame& frame, std::span<const std::int16_t> sound);
  // Waits until every frame handed over is encoded, then closes the file:
  // the first error of the whole recording, if any.
  HostResult finish();

  bool running() const { return encoder_thread_.joinable(); }
  // Seen from any thread while the recording runs.
  bool failed() const;
  std::uint64_t framesDropped() const;
  std::uint64_t framesAdded() const;
  // Frames in the spill file now, and the most there have been.
  std::uint64_t framesSpilled() const;
  std::uint64_t mostSpilled() const;

  // A frame's sound: mix rate / 70.086 is at most 200 at 14 kHz.
  static constexpr std::size_t kMaxSoundPerFrame = 512;

 private:
  struct Item {
    std::unique_ptr<Frame> frame;
    std::vector<std::int16_t> sound;
  };
  void encode();
  void spill();
  std::unique_ptr<Frame> spareFrame();  // under mutex_
  HostResult openSpillFile(const std::string& videoPath);
  HostResult writeSpilled(std::uint64_t index, const Item& item);
  HostResult readSpilled(std::uint64_t index, Item& item);

  std::unique_ptr<VideoEncoder> encoder_;
  std::thread encoder_thread_;
  std::thread spill_thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> incoming_;  // Spill: handed over, not yet placed
  std::deque<Item> queue_;     // the encoder's, in memory
  std::vector<std::unique_ptr<Frame>> spare_;
  std::size_t capacity_ = 0;
  WhenFull whenFull_ = WhenFull::Wait;
  int spillFd_ = -1;
  std::uint64_t spillWritten_ = 0;  // records in the spill file
  std::uint64_t spillRead_ = 0;     // of them, taken by the encoder
  std::uint64_t mostSpilled_ = 0;
  bool ending_ = false;
  bool placed_ = false;  // the spill thread has placed everything and ended
  HostResult error_;
  std::uint64_t dropped_ = 0;
  std::uint64_t added_ = 0;
};

}  // namespace td::media
