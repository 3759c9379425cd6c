#include "host/render/render_sink.h"

#include <algorithm>
#include <thread>

#include "player/frame_sound.h"
#include "host/media/ffmpeg_encoder.h"
#include "host/media/png_writer.h"
#include "host/render/output_dir.h"
#include "vga/timing.h"

namespace td::render {

namespace {

// PNG encoding (deflate) is the renderer's slowest stage: a few threads
// keep up with the program. The images in flight are a fixed number, not
// one per thread, so that a failed file ends the run at the same frame on
// every machine; 16 frames hold 8 MB.
int PngThreads() {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 1, 14);
}
constexpr std::size_t kPngsInFlight = 16;

}  // namespace

RenderSink::RenderSink(Machine& machine, const ScrollerState& scroller, KeyScript keys,
                       RenderOptions options)
    : machine_(machine), scroller_(scroller), keys_(std::move(keys)), options_(std::move(options)) {
  if (options_.pngEvery != 0) {
    pngs_ = std::make_unique<media::PngPool>(PngThreads(), kPngsInFlight);
  }
}

HostResult RenderSink::open() {
  if (HostResult error = csv_.open(options_.outDir + "/" + std::string(kFramesCsv))) return error;
  return csv_.write("frame,start_address,line_compare,panel_order\n");
}

namespace {

constexpr int kSilentTrackRate = 11000;  // the empty track of "No sound"

}  // namespace

void RenderSink::setAudio(MixerSource mixer, std::string wavPath) {
  mixer_ = std::move(mixer);
  wavPath_ = std::move(wavPath);
}

void RenderSink::finishFiles() {
  if (pngs_ != nullptr) {
    if (HostResult error = pngs_->finish()) fail(*error);
  }
  if (HostResult error = csv_.close()) fail(*error);
  if (wavPath_.empty()) return;
  HostResult error;
  if (!wav_.isOpen()) error = wav_.open(wavPath_, kSilentTrackRate, 1, media::WavLength::FitsWav);
  if (!error) error = wav_.close();
  if (error) fail(*error);
}

void RenderSink::mixAudio(std::uint64_t n) {
  audio_.clear();
  ModuleMixer* mixer = mixer_ ? mixer_() : nullptr;
  if (mixer == nullptr) return;
  const std::uint64_t due = SamplesDue(n, static_cast<std::uint64_t>(mixer->mixRate()));
  if (due > samplesWritten_) {
    audio_.resize(static_cast<std::size_t>(due - samplesWritten_));
    mixer->mix(audio_.data(), audio_.size());
    samplesWritten_ = due;
  }
}

void RenderSink::writeAudio() {
  if (!wav_.isOpen()) {
    ModuleMixer* mixer = mixer_ ? mixer_() : nullptr;
    const auto rate =
        static_cast<std::uint64_t>(mixer != nullptr ? mixer->mixRate() : kSilentTrackRate);
    // A plain WAV file (as every ordinary run gives) when the whole run's
    // samples fit in one; RF64 for runs that may pass 4 GiB.
    const std::uint64_t wavFrames = media::WavWriter::kWavMaxDataBytes / 2 *
                                    static_cast<std::uint64_t>(vga_timing::kDotClockHz) /
                                    (rate * std::uint64_t{vga_timing::kDotsPerFrame});
    const bool fits = options_.frames <= wavFrames;
    if (HostResult error = wav_.open(wavPath_, static_cast<int>(rate), 1,
                                     fits ? media::WavLength::FitsWav : media::WavLength::Unbounded)) {
      fail(*error);
      return;
    }
  }
  if (audio_.empty()) return;
  if (HostResult error = wav_.write(audio_)) fail(*error);
}

void RenderSink::setVideo(std::string path, const media::VideoSettings& settings,
                          std::uint64_t from) {
  videoPath_ = std::move(path);
  videoSettings_ = settings;
  videoFrom_ = from;
}

void RenderSink::writeVideo(const Frame& frame) {
  if (!video_.running()) {
    ModuleMixer* mixer = mixer_ ? mixer_() : nullptr;
    media::VideoSettings settings = videoSettings_;
    settings.mixRate = mixer != nullptr ? mixer->mixRate() : 0;
    // A few frames ahead of the encoder: the run waits for it beyond that.
    constexpr std::size_t kFramesAhead = 8;
    if (HostResult error = video_.start(std::make_unique<media::FfmpegEncoder>(), videoPath_, settings, kFramesAhead,
                                        media::VideoRecorder::WhenFull::Wait)) {
      videoPath_.clear();
      fail(*error);
      return;
    }
  }
  if (!video_.add(frame, audio_)) {
    // The encoder has stopped on an error; finishVideo() reports it.
    machine_.requestQuit();
  }
}

void RenderSink::finishVideo() {
  if (!video_.running()) return;
  if (HostResult error = video_.finish()) fail(*error);
}

void RenderSink::fail(const HostError& error) {
  // A writer repeats its first failure when closed: one message a file.
  for (const HostError& known : errors_) {
    if (known.message == error.message) return;
  }
  errors_.push_back(error);
  machine_.requestQuit();
}

bool RenderSink::wantsPixels(std::uint64_t next) {
  if (next >= options_.frames) return false;
  return (pngs_ != nullptr && next % options_.pngEvery == 0) || !videoPath_.empty();
}

void RenderSink::frameDone(const Frame& frame) {
  const std::uint64_t n = frame.number;
  if (!errors_.empty()) return;  // the effects are ending
  // The effects see the quit request only at their next check: the title
  // screen's way into the scroller (the video memory cleared) runs on for
  // a few frames, which are not part of the run.
  if (n >= options_.frames) return;

  std::string order;
  bool shuffled = false;
  for (int slot = kFirstPanel; slot <= kLastPanel; ++slot) {
    shuffled |= scroller_.PanelOrder[static_cast<std::size_t>(slot)] != 0;
  }
  for (int slot = kFirstPanel; shuffled && slot <= kLastPanel; ++slot) {
    if (!order.empty()) order += ' ';
    order += std::to_string(scroller_.PanelOrder[static_cast<std::size_t>(slot)]);
  }
  const std::string row = std::to_string(n) + ',' + std::to_string(frame.startAddress) + ',' +
                          std::to_string(frame.lineCompare) + ',' + order + '\n';
  if (HostResult error = csv_.write(row)) fail(*error);

  if (pngs_ != nullptr && n % options_.pngEvery == 0) {
    if (HostResult error = pngs_->add(options_.outDir + "/" + FramePngName(n),
                                      media::ActiveFramePixels(frame), media::ActiveFrameWidth(frame),
                                      Frame::kActiveHeight)) {
      fail(*error);
    }
  }

  // The music in step with the frames.
  if (errors_.empty()) mixAudio(n);
  if (!wavPath_.empty() && errors_.empty()) writeAudio();
  if (!videoPath_.empty() && errors_.empty() && n >= videoFrom_) writeVideo(frame);
  if (progress_ != nullptr) progress_->frameDone(n + 1);

  if (auto it = keys_.find(n); it != keys_.end()) {
    for (const KeyEvent& k : it->second) machine_.keyboard.keyEvent(k);
  }

  if (n + 1 >= options_.frames) machine_.requestQuit();
}

}  // namespace td::render
