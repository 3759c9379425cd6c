#include "host/render/render_sink.h"

#include <algorithm>
#include <thread>

#include "host/media/png_writer.h"
#include "host/render/output_dir.h"
#include "player/frame_sound.h"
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
                       RenderOptions options, media::UnfinishedFiles& files)
    : machine_(machine),
      scroller_(scroller),
      keys_(std::move(keys)),
      options_(std::move(options)),
      files_(files) {
  if (options_.pngEvery != 0) {
    pngs_ = std::make_unique<media::PngPool>(PngThreads(), kPngsInFlight, files_);
  }
}

HostResult RenderSink::open() {
  csvPath_ = options_.outDir + "/" + std::string(kFramesCsv);
  csvWritePath_ = media::WritePathFor(csvPath_);
  files_.add(csvWritePath_, csvPath_);
  HostResult error = csv_.open(csvWritePath_);
  if (!error) error = csv_.write("frame,start_address,line_compare,panel_order\n");
  if (!error) return std::nullopt;
  (void)csv_.close();
  files_.abandon(csvWritePath_, csvPath_);
  return media::AsFinalName(*error, csvWritePath_, csvPath_);
}

void RenderSink::failWriting(const HostError& error, const std::string& writePath,
                             const std::string& finalPath) {
  fail(media::AsFinalName(error, writePath, finalPath));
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
  if (csv_.isOpen()) finishFile(csv_, csvWritePath_, csvPath_, kFramesCsv);
  if (wavPath_.empty()) return;
  if (!wav_.isOpen() && wavWritePath_.empty()) {
    wavWritePath_ = media::WritePathFor(wavPath_);
    files_.add(wavWritePath_, wavPath_);
    (void)wav_.open(wavWritePath_, kSilentTrackRate, 1, media::WavLength::FitsWav);
  }
  finishFile(wav_, wavWritePath_, wavPath_, kAudioWav);
}

template <typename Writer>
void RenderSink::finishFile(Writer& writer, const std::string& writePath,
                            const std::string& finalPath, std::string_view name) {
  // A writer's first failure comes back from close().
  if (settleFile(writer.close(), writePath, finalPath)) filesWritten_.emplace_back(name);
}

bool RenderSink::settleFile(HostResult closed, const std::string& writePath,
                            const std::string& finalPath) {
  if (!closed) closed = files_.finish(writePath, finalPath);
  if (!closed) return true;
  files_.abandon(writePath, finalPath);
  failWriting(*closed, writePath, finalPath);
  return false;
}

void RenderSink::finishConsole(std::string_view text) {
  const std::string path = options_.outDir + "/" + std::string(kConsoleTxt);
  const std::string writePath = media::WritePathFor(path);
  files_.add(writePath, path);
  media::FileWriter console;
  if (!console.open(writePath)) (void)console.write(text);
  finishFile(console, writePath, path, kConsoleTxt);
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
    wavWritePath_ = media::WritePathFor(wavPath_);
    files_.add(wavWritePath_, wavPath_);
    if (HostResult error = wav_.open(wavWritePath_, static_cast<int>(rate), 1,
                                     fits ? media::WavLength::FitsWav : media::WavLength::Unbounded)) {
      failWriting(*error, wavWritePath_, wavPath_);
      return;
    }
  }
  if (audio_.empty()) return;
  if (HostResult error = wav_.write(audio_)) failWriting(*error, wavWritePath_, wavPath_);
}

void RenderSink::setVideo(std::string path, const media::VideoSettings& settings,
                          std::uint64_t from, EncoderMaker makeEncoder) {
  makeEncoder_ = std::move(makeEncoder);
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
    std::unique_ptr<media::VideoEncoder> encoder;
    HostResult error = makeEncoder_(encoder);
    if (!error) {
      videoWritePath_ = media::WritePathFor(videoPath_);
      files_.add(videoWritePath_, videoPath_);
      error = video_.start(std::move(encoder), videoWritePath_, settings, kFramesAhead,
                           media::VideoRecorder::WhenFull::Wait);
      if (error) files_.abandon(videoWritePath_, videoPath_);
    }
    if (error) {
      failWriting(*error, videoWritePath_, videoPath_);
      videoPath_.clear();
      return;
    }
  }
  if (!video_.add(frame, audio_)) {
    // The encoder has stopped on an error; finishVideo() reports it.
    machine_.requestQuit();
  }
}

void RenderSink::finishVideo() {
  if (!video_.running()) {
    // The effects ended (Esc in the script, a break) before the video's
    // first frame: say so rather than end as if it were written.
    if (!videoPath_.empty() && errors_.empty()) {
      fail(HostError{videoPath_ + ": not written: the run ended after " +
                     std::to_string(framesDone_) + " frames, before --video-from " +
                     std::to_string(videoFrom_)});
    }
    return;
  }
  videoWritten_ = settleFile(video_.finish(), videoWritePath_, videoPath_);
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
  if (next >= options_.frames || stopped_) return false;
  return (pngs_ != nullptr && next % options_.pngEvery == 0) || !videoPath_.empty();
}

void RenderSink::frameDone(const Frame& frame) {
  const std::uint64_t n = frame.number;
  if (!errors_.empty()) return;  // the effects are ending
  // The effects see the quit request only at their next check: the title
  // screen's way into the scroller (the video memory cleared) runs on for
  // a few frames, which are not part of the run.
  if (n >= options_.frames || stopped_) return;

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

  framesDone_ = n + 1;
  if (stop_ != nullptr && stop_->raised()) stopped_ = true;
  if (n + 1 >= options_.frames || stopped_) machine_.requestQuit();
}

}  // namespace td::render
