/*
 * Saves screenshots, sound and video of the running program without making it wait for the file
 * work. The program's thread starts and stops recordings and passes each finished frame to
 * frameDone, while jobs posted to the worker write and close the files. Those jobs must run in the
 * order posted, since a recording is opened, written and closed by separate jobs. Both recordings
 * draw on one sound tap, which runs only while at least one of them needs it. Results and failures
 * are reported through say, from either thread.
 */
#include "host/capture/capture.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "host/capture/sound_in_step.h"
#include "host/media/png_writer.h"
#include "host/media/video_recorder.h"
#include "host/media/wav_writer.h"
#include "host/media/window_picture.h"
#include "vga/vga.h"

namespace td::capture {

namespace {

// One decimal place: 110,250 samples at 44,100 Hz read as "2.5 s".
std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s);
  return text;
}

void Remove(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace

// A sound recording: its file is the worker's; the program's thread only
// reads `failed`.
struct Capture::SoundFile {
  std::string path;
  int rate = 0;
  media::WavWriter wav;
  std::atomic<bool> failed{false};
};

// Owned by video_ while recording, then handed to the worker's finishing job, which releases it.
struct Capture::VideoFile {
  std::string path;
  media::VideoRecorder recorder;
  std::unique_ptr<SoundInStep> sound;  // null: no sound track
};

// files_ is built from settings_, because the parameter has been moved from by then; settings_
// must therefore be declared before files_ in the class.
Capture::Capture(std::ostream& log, SampleTap* tap, CaptureSettings settings)
    : log_(log), tap_(tap), settings_(std::move(settings)), files_({settings_.pictureFolder, settings_.recordingFolder}) {}

// Posted jobs hold `this`, so the recordings are ended and the worker drained before the members
// go.
Capture::~Capture() { finishAll(); }

void Capture::say(const std::string& line) {
  // Called from the program's thread and from worker jobs, so the lock keeps lines whole. The
  // listener runs under the same lock, on whichever thread is reporting.
  std::lock_guard lock(logMutex_);
  log_ << "talldrifter: " << line << '\n' << std::flush;
  if (listener_) listener_(line);
}

void Capture::tapOn() {
  // The first of the two recordings that need the sound starts the tap.
  if (tap_ != nullptr && (sound_ == nullptr) + (video_ == nullptr || !video_->sound) == 2) {
    // Call this before the new recording is stored in sound_ or video_: the test starts the tap
    // only while neither uses it, and a recording stored too early would count as already using
    // it.
    tap_->start();
  }
}

void Capture::tapOff() {
  // The mirror of tapOn: call it after the ended recording has left its member, or that recording
  // would keep the tap running.
  if (tap_ != nullptr && sound_ == nullptr && (video_ == nullptr || !video_->sound)) tap_->stop();
}

void Capture::screenshot(const Frame& frame, int width, int height) {
  std::string path, scanLines;
  if (HostResult error = files_.create(settings_.pictureFolder, ".png", path, "-scanlines.png", scanLines)) {
    say("screenshot not saved: " + error->message);
    return;
  }
  // The job runs later, when the caller may have reused the frame, so it works on its own copy.
  auto copy = std::make_shared<Frame>(frame);
  worker_.post([this, copy, width, height, path, scanLines] {
    media::Picture picture;
    scale::SharpScaler scaler;
    media::DrawAsWindow(*copy, width, height, picture, scaler);
    std::string error;
    if (!media::WriteRgbPng(path, picture.pixels, picture.width, picture.height, &error) ||
        !media::WriteActiveFramePng(scanLines, *copy, &error)) {
      // The two pictures are kept or dropped together, so a failure of either removes both.
      Remove(path);
      Remove(scanLines);
      say("screenshot not saved: " + error);
      return;
    }
    say("screenshot " + path + " (" + std::to_string(width) + " x " + std::to_string(height) +
        ") and " + scanLines + " (" +
        std::to_string(copy->textMode ? Frame::kTextActiveWidth : Frame::kActiveWidth) + " x " +
        std::to_string(Frame::kActiveHeight) + " scan lines)");
  });
}

void Capture::toggleSound() {
  if (sound_ != nullptr) {
    stopSound();
    return;
  }
  const int rate = tap_ != nullptr ? tap_->mixRate() : 0;
  // A rate of 0 means there is nothing to record. Refusing it here also keeps the division in
  // stopSound away from zero.
  if (rate == 0) {
    say("no sound to record: the music plays on no audio device");
    return;
  }
  auto sound = std::make_shared<SoundFile>();
  if (HostResult error = files_.create(settings_.recordingFolder, ".wav", sound->path)) {
    say("sound not recorded: " + error->message);
    return;
  }
  sound->rate = rate;
  say("recording the sound to " + sound->path + " (Ctrl+F6 stops)");
  // Opening happens on the worker, so a failure shows up only after sound_ is set. The flag tells
  // frameDone to drop the recording and later jobs to leave the file alone.
  worker_.post([this, sound] {
    if (HostResult error = sound->wav.open(sound->path, sound->rate, 1)) {
      sound->failed = true;
      Remove(sound->path);
      say("sound not recorded: " + error->message);
    }
  });
  tapOn();
  sound_ = std::move(sound);
}

void Capture::stopSound() {
  std::shared_ptr<SoundFile> sound = std::move(sound_);
  sound_.reset();
  tapOff();
  // The job shares ownership of the recording, so it outlives sound_ and can still be closed after
  // the writes queued before it.
  worker_.post([this, sound] {
    if (sound->failed) return;  // said so already
    const std::uint64_t samples = sound->wav.framesWritten();
    if (HostResult error = sound->wav.close()) {
      Remove(sound->path);
      say("sound not saved: " + error->message);
      return;
    }
    say("sound saved: " + sound->path + ", " +
        Seconds(static_cast<double>(samples) / sound->rate) + " at " +
        std::to_string(sound->rate) + " Hz");
  });
}

void Capture::toggleVideo() {
  if (video_ != nullptr) {
    stopVideo();
    return;
  }
  auto video = std::make_unique<VideoFile>();
  if (HostResult error = files_.create(settings_.recordingFolder, settings_.videoEnding, video->path)) {
    say("video not recorded: " + error->message);
    return;
  }
  std::unique_ptr<media::VideoEncoder> encoder;
  // The path has already been claimed, so this and the next failure remove it again before giving
  // up.
  if (HostResult error = settings_.makeEncoder(encoder)) {
    Remove(video->path);
    say("video not recorded: " + error->message);
    return;
  }
  media::VideoSettings settings;
  settings.width = settings_.videoWidth;
  settings.height = settings_.videoHeight;
  settings.mixRate = tap_ != nullptr ? tap_->mixRate() : 0;
  if (HostResult error = video->recorder.start(std::move(encoder), video->path, settings,
                                               settings_.videoFramesInMemory,
                                               media::VideoRecorder::WhenFull::Spill)) {
    Remove(video->path);
    say("video not recorded: " + error->message);
    return;
  }
  say("recording a video to " + video->path + (settings.mixRate > 0 ? "" : " (no sound)") +
      " (Ctrl+F7 stops)");
  if (settings.mixRate > 0) {
    // video_ is still empty here, as tapOn requires. Without a mix rate the tap is left alone and
    // `sound` stays null, which frameDone takes to mean a silent video.
    tapOn();
    video->sound = std::make_unique<SoundInStep>(settings.mixRate, tap_->block());
  }
  video_ = std::move(video);
}

void Capture::stopVideo() {
  // Finishing waits for the encoder to catch up: the worker's job.
  std::shared_ptr<VideoFile> video(std::move(video_));
  video_.reset();
  tapOff();
  // A second or more behind: say why the file is not there yet (and, at
  // the end, why the program has not yet ended).
  if (const std::uint64_t behind = video->recorder.framesSpilled(); behind >= 70) {
    say("finishing " + video->path + ": " + std::to_string(behind) + " frames still to encode");
  }
  worker_.post([this, video] {
    const std::uint64_t frames = video->recorder.framesAdded();
    const std::uint64_t dropped = video->recorder.framesDropped();
    if (HostResult error = video->recorder.finish()) {
      Remove(video->path);
      say("video not saved: " + error->message);
      return;
    }
    // The length comes from the frame count and the VGA frame rate, not from a clock: 700 frames
    // at about 70 Hz read as "10.0 s".
    std::string line = "video saved: " + video->path + ", " + std::to_string(frames) +
                       " frames (" + Seconds(static_cast<double>(frames) / vga_timing::kFrameRateHz) +
                       ")";
    if (dropped > 0) {
      line += "; " + std::to_string(dropped) + " frames lost: the encoder could not keep up";
    }
    say(line);
  });
}

void Capture::frameDone(const Frame& frame) {
  if (sound_ == nullptr && video_ == nullptr) return;
  // The tap is emptied once per frame and both recordings use the same samples; a separate take
  // for each would leave the second without them.
  arrived_.clear();
  if (tap_ != nullptr) tap_->take(arrived_);

  if (sound_ != nullptr) {
    if (sound_->failed) {
      // Only the program's thread changes sound_, so a failure on the worker is cleaned up here,
      // at the next frame.
      stopSound();
    } else if (!arrived_.empty()) {
      // The samples are copied into the job because arrived_ is cleared at the next frame.
      worker_.post([this, sound = sound_, samples = arrived_] {
        // Several writes may already be queued when one fails; the flag makes the rest do nothing,
        // so the failure is reported once.
        if (sound->failed) return;
        if (HostResult error = sound->wav.write(samples)) {
          sound->failed = true;
          (void)sound->wav.close();
          Remove(sound->path);
          say("sound recording stopped: " + error->message);
        }
      });
    }
  }

  if (video_ != nullptr) {
    if (video_->recorder.failed()) {
      // Ends a failed recording the usual way, so an error returned by finish is reported and the
      // file removed.
      stopVideo();
      return;
    }
    // Cleared even for a silent video, so that the frame is then added with no samples.
    share_.clear();
    if (video_->sound) video_->sound->frame(arrived_, share_);
    (void)video_->recorder.add(frame, share_);
  }
}

void Capture::finishAll() {
  // The closing jobs are posted first and the drain comes last, so that it covers them too. A
  // second call finds both members empty and posts nothing.
  if (sound_ != nullptr) stopSound();
  if (video_ != nullptr) stopVideo();
  worker_.drain();
}

}  // namespace td::capture
