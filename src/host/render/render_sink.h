// The frame sink of a scripted run: writes the frames, the per-frame table
// and the frame-synchronous audio, sends the scripted keys and ends the
// effects after the frames asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/scroller.h"
#include "host/media/file_writer.h"
#include "host/media/png_pool.h"
#include "host/media/unfinished_files.h"
#include "host/media/video_recorder.h"
#include "host/media/wav_writer.h"
#include "player/module_mixer.h"
#include "machine/machine.h"
#include "host/render/progress_bar.h"
#include "host/render/render_script.h"
#include "vga/frame.h"

namespace td::render {

struct RenderOptions {
  std::string outDir;
  std::uint64_t frames = 3000;
  std::uint64_t pngEvery = 1;  // 0: no PNGs
};

class RenderSink final : public FrameSink {
 public:
  // The music's mixer while it plays, else null.
  using MixerSource = std::function<ModuleMixer*()>;

  // Every file is written under its unfinished name, registered in
  // `files`, and renamed when whole (unfinished_files.h).
  RenderSink(Machine& machine, const ScrollerState& scroller, KeyScript keys, RenderOptions options,
             media::UnfinishedFiles& files);

  // Creates frames.csv; an error when it cannot be created.
  HostResult open();
  // Asked after each frame: once raised, that frame is the run's last.
  void setStop(const BreakFlag* stop) { stop_ = stop; }
  // The music as mixed goes to the WAV file `wavPath`, mix rate / 70.086
  // samples a frame. The file is created at the first frame, when the mix
  // rate is known (the silent track's rate when nothing plays).
  void setAudio(MixerSource mixer, std::string wavPath);
  // After the run: waits for the PNG files, closes frames.csv and completes
  // the WAV file (an empty one when no frame came); their failures join
  // errors().
  void finishFiles();

  // After the run: writes console.txt, the bytes the console showed; a
  // failure joins errors().
  void finishConsole(std::string_view text);

  // Every frame from frame `from` on and the music as mixed with it also go
  // into the video file `path`, started at that frame, when the mix rate is
  // known (no sound track when nothing plays).
  // `makeEncoder` makes the encoder when the video starts.
  using EncoderMaker = std::function<HostResult(std::unique_ptr<media::VideoEncoder>&)>;
  void setVideo(std::string path, const media::VideoSettings& settings, std::uint64_t from,
                EncoderMaker makeEncoder);
  // After the run: waits for the encoder and closes the video file; a
  // failure joins errors().
  void finishVideo();
  // Shown on every frame, if set.
  void setProgress(ProgressBar* progress) { progress_ = progress; }

  // The first failed write ends the effects and the writing; every file's
  // failure, one message each, in the order they came. The PNG files are
  // written on worker threads, and a failed one is seen a fixed number of
  // frame files later (PngPool), so the run ends at the same frame however
  // the threads ran.
  void frameDone(const Frame& frame) override;
  // The frames written as PNG files, and all of them for a video.
  bool wantsPixels(std::uint64_t next) override;
  const std::vector<HostError>& errors() const { return errors_; }

  // What the run wrote, for its closing line: the frames in frames.csv (or
  // the video), the PNG files, and whether the audio and video files were
  // finished.
  std::uint64_t framesDone() const { return framesDone_; }
  std::uint64_t pngsWritten() const { return pngs_ != nullptr ? pngs_->written() : 0; }
  bool videoWritten() const { return videoWritten_; }
  // The files of --out finished whole, besides the PNG files.
  const std::vector<std::string>& filesWritten() const { return filesWritten_; }

 private:
  void fail(const HostError& error);
  void mixAudio(std::uint64_t frame);
  void writeAudio();
  void writeVideo(const Frame& frame);
  void failWriting(const HostError& error, const std::string& writePath,
                   const std::string& finalPath);
  // Gives a file whose writer has closed (`closed`: its first failure, if
  // any) its final name; on a failure removes it and reports it. True when
  // the file is whole under its final name.
  bool settleFile(HostResult closed, const std::string& writePath, const std::string& finalPath);
  // Closes `writer` (a FileWriter or WavWriter) and settles its file.
  template <typename Writer>
  void finishFile(Writer& writer, const std::string& writePath, const std::string& finalPath,
                  std::string_view name);

  Machine& machine_;
  const ScrollerState& scroller_;
  KeyScript keys_;
  RenderOptions options_;
  media::UnfinishedFiles& files_;
  const BreakFlag* stop_ = nullptr;
  bool stopped_ = false;  // a stop was seen: no frame after it counts
  std::uint64_t framesDone_ = 0;
  std::string csvPath_, csvWritePath_;
  media::FileWriter csv_;
  std::unique_ptr<media::PngPool> pngs_;  // when PNG files are written
  MixerSource mixer_;
  std::string wavPath_, wavWritePath_;
  media::WavWriter wav_;
  std::uint64_t samplesWritten_ = 0;
  std::vector<std::int16_t> audio_;
  std::string videoPath_, videoWritePath_;
  bool videoWritten_ = false;
  std::vector<std::string> filesWritten_;
  media::VideoSettings videoSettings_;
  std::uint64_t videoFrom_ = 0;
  EncoderMaker makeEncoder_;
  media::VideoRecorder video_;
  ProgressBar* progress_ = nullptr;
  std::vector<HostError> errors_;
};

}  // namespace td::render
