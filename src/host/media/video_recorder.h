// A VideoEncoder on a thread of its own, fed through a queue: whoever makes
// the frames hands each one over with its sound and goes on.
//
// Memory: the queue holds at most `framesInMemory` frames with their sound
// (a frame is 543 KB). What a full queue does is the caller's choice:
//   Wait   the caller waits for room (the scripted renderer: no frame is
//          lost and the run simply goes at the encoder's speed);
//   Drop   the caller never waits (the window: the picture and the sound
//          must not stall); the frame is not recorded and is counted.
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

#include "app/platform.h"
#include "host/media/video_encoder.h"
#include "vga/frame.h"

namespace td::media {

class VideoRecorder {
 public:
  enum class WhenFull { Wait, Drop };

  VideoRecorder() = default;
  // Finishes a recording that still runs (and ignores its result).
  ~VideoRecorder();
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  // Opens the file (on the caller's thread, so that an error comes back at
  // once) and starts the encoding thread.
  HostResult start(const std::string& path, const VideoSettings& settings,
                   std::size_t framesInMemory, WhenFull whenFull);
  // One VGA frame and the sound that goes with it. False when the frame
  // was dropped (Drop, queue full) or the encoder has failed.
  bool add(const Frame& frame, std::span<const std::int16_t> sound);
  // Waits until every frame handed over is encoded, then closes the file:
  // the first error of the whole recording, if any.
  HostResult finish();

  bool running() const { return thread_.joinable(); }
  // Seen from any thread while the recording runs.
  bool failed() const;
  std::uint64_t framesDropped() const;
  std::uint64_t framesAdded() const;

 private:
  struct Item {
    std::unique_ptr<Frame> frame;
    std::vector<std::int16_t> sound;
  };
  void run();

  VideoEncoder encoder_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> queue_;
  std::vector<std::unique_ptr<Frame>> spare_;  // frames to reuse
  std::size_t capacity_ = 0;
  WhenFull whenFull_ = WhenFull::Wait;
  bool ending_ = false;
  HostResult error_;  // from the encoding thread
  std::uint64_t dropped_ = 0;
  std::uint64_t added_ = 0;
};

}  // namespace td::media
