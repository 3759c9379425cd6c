#include "render/render_sink.h"

#include <cinttypes>

#include "host/frame_sound.h"
#include "host/media/png_writer.h"
#include "vga/timing.h"

namespace td::render {

RenderSink::RenderSink(Machine& machine, const ScrollerState& scroller, KeyScript keys,
                       RenderOptions options)
    : machine_(machine), scroller_(scroller), keys_(std::move(keys)), options_(std::move(options)) {}

RenderSink::~RenderSink() {
  if (csv_ != nullptr) std::fclose(csv_);
}

bool RenderSink::open(std::string& error) {
  const std::string path = options_.outDir + "/frames.csv";
  csv_ = std::fopen(path.c_str(), "w");
  if (csv_ == nullptr) {
    error = path + ": cannot create";
    return false;
  }
  std::fputs("frame,start_address,line_compare,panel_order\n", csv_);
  return true;
}

namespace {

constexpr int kSilentTrackRate = 11000;  // the empty track of "No sound"

}  // namespace

void RenderSink::setAudio(MixerSource mixer, std::string wavPath) {
  mixer_ = std::move(mixer);
  wavPath_ = std::move(wavPath);
}

void RenderSink::finishAudio() {
  if (wavPath_.empty()) return;
  HostResult error;
  if (!wav_.isOpen()) error = wav_.open(wavPath_, kSilentTrackRate, 1, media::WavLength::FitsWav);
  if (!error) error = wav_.close();
  if (error) fail(error->message);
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
      fail(error->message);
      return;
    }
  }
  if (audio_.empty()) return;
  if (HostResult error = wav_.write(audio_)) fail(error->message);
}

void RenderSink::setVideo(std::string path, const media::VideoSettings& settings) {
  videoPath_ = std::move(path);
  videoSettings_ = settings;
}

void RenderSink::writeVideo(const Frame& frame) {
  if (!video_.running()) {
    ModuleMixer* mixer = mixer_ ? mixer_() : nullptr;
    media::VideoSettings settings = videoSettings_;
    settings.mixRate = mixer != nullptr ? mixer->mixRate() : 0;
    // A few frames ahead of the encoder: the run waits for it beyond that.
    constexpr std::size_t kFramesAhead = 8;
    if (HostResult error = video_.start(videoPath_, settings, kFramesAhead,
                                        media::VideoRecorder::WhenFull::Wait)) {
      videoPath_.clear();
      fail(error->message);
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
  if (HostResult error = video_.finish()) fail(error->message);
}

void RenderSink::fail(const std::string& message) {
  if (error_.empty()) error_ = message;
  machine_.requestQuit();
}

void RenderSink::frameDone(const Frame& frame) {
  const std::uint64_t n = frame.number;

  std::string order;
  bool shuffled = false;
  for (int slot = kFirstPanel; slot <= kLastPanel; ++slot) {
    shuffled |= scroller_.PanelOrder[static_cast<std::size_t>(slot)] != 0;
  }
  for (int slot = kFirstPanel; shuffled && slot <= kLastPanel; ++slot) {
    if (!order.empty()) order += ' ';
    order += std::to_string(scroller_.PanelOrder[static_cast<std::size_t>(slot)]);
  }
  if (csv_ != nullptr &&
      std::fprintf(csv_, "%" PRIu64 ",%u,%u,%s\n", n, unsigned{frame.startAddress},
                   unsigned{frame.lineCompare}, order.c_str()) < 0) {
    fail("frames.csv: write error");
  }

  if (options_.pngEvery != 0 && n % options_.pngEvery == 0) {
    char name[32];
    std::snprintf(name, sizeof name, "/%06" PRIu64 ".png", n);
    std::string why;
    if (!WriteActiveFramePng(options_.outDir + name, frame, &why)) fail(why);
  }

  // The music in step with the frames.
  if (error_.empty()) mixAudio(n);
  if (!wavPath_.empty() && error_.empty()) writeAudio();
  if (!videoPath_.empty() && error_.empty()) writeVideo(frame);
  if (progress_ != nullptr) progress_->frameDone(n + 1);

  if (auto it = keys_.find(n); it != keys_.end()) {
    for (const KeyEvent& k : it->second) machine_.keyboard.keyEvent(k);
  }

  if (n + 1 >= options_.frames) machine_.requestQuit();
}

}  // namespace td::render
