// The window's captures: Ctrl+F5 saves a screenshot, Ctrl+F6 starts and
// stops recording the sound, Ctrl+F7 starts and stops recording a video
// with its sound. Files go to the folders of capture_folders.h as
// talldrifter-NNNN.png / .wav / .mkv, numbered so that none is overwritten;
// each capture says in one line on the log (standard error), and to the
// window's title through the line listener, where it went or why it could
// not be written, and the program goes on either way.
//
// All calls come from the program's thread, in the window's frame sink;
// they only copy and hand over. Files are written on a worker thread, and
// videos are encoded on a thread of their own (media::VideoRecorder), so a
// slow disk or encoder never holds up the picture or the sound.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "host/capture/numbered_file.h"
#include "host/capture/worker.h"
#include "host/media/video_encoder.h"
#include "host/media/video_encoder_module.h"
#include "player/sample_tap.h"
#include "vga/frame.h"

namespace td::media {
class VideoRecorder;
}

namespace td::capture {

struct CaptureSettings {
  std::string pictureFolder = ".";    // screenshots
  std::string recordingFolder = ".";  // sound and video recordings
  // The window's videos: the picture at this size (as a window of this
  // size shows it), the VGA's 70.086 frames per second, lossless.
  int videoWidth = media::kDefaultVideoWidth;
  int videoHeight = media::kDefaultVideoHeight;
  std::string videoEnding = ".mkv";
  // Frames in memory for the encoder at most (543 KB each), in each of the
  // recorder's two queues; an encoder further behind works from a spill
  // file (see media/video_recorder.h).
  std::size_t videoFramesInMemory = 16;
  // Makes the encoder at the start of each video: by default the module,
  // loaded at the first one (so FFmpeg is mapped only from then on).
  std::function<HostResult(std::unique_ptr<media::VideoEncoder>&)> makeEncoder =
      media::LoadVideoEncoder;
};

class Capture {
 public:
  // `tap` carries the samples mixed for the audio device; null, or a mix
  // rate of 0, when there is no sound to record.
  Capture(std::ostream& log, SampleTap* tap, CaptureSettings settings = {});
  // finishAll().
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // The frame on screen as the window shows it, `width` x `height` (the
  // picture's size in the window, bars left out), and beside it the
  // frame's 400 scan lines of 320 pixels.
  void screenshot(const Frame& frame, int width, int height);
  void toggleSound();
  void toggleVideo();
  // Every frame the window shows, after its keys.
  void frameDone(const Frame& frame);
  // The window closes: recordings that still run are finished and closed,
  // and this returns once every capture's file is complete.
  void finishAll();

  // Is also given each line the log gets, without the program's name: on
  // the program's thread or the worker's, one call at a time, after the
  // line went to the log. Set by the window (its title), and cleared by it
  // before it goes.
  void setLineListener(std::function<void(const std::string& line)> listener) {
    std::lock_guard lock(logMutex_);
    listener_ = std::move(listener);
  }

  bool recordingSound() const { return sound_ != nullptr; }
  bool recordingVideo() const { return video_ != nullptr; }

 private:
  struct SoundFile;
  struct VideoFile;
  void say(const std::string& line);
  void stopSound();
  void stopVideo();
  void tapOn();
  void tapOff();

  std::ostream& log_;
  std::mutex logMutex_;
  std::function<void(const std::string&)> listener_;
  SampleTap* tap_;
  CaptureSettings settings_;
  NumberedFiles files_;
  std::shared_ptr<SoundFile> sound_;
  std::unique_ptr<VideoFile> video_;
  std::vector<std::int16_t> arrived_;
  std::vector<std::int16_t> share_;
  Worker worker_;  // last: its jobs use the rest
};

}  // namespace td::capture
