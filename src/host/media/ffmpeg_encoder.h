// The VideoEncoder on FFmpeg's libraries (formats as in video_encoder.h).
// Linked directly by the scripted renderer; built as well into the module
// the window loads at its first recording (video_encoder_module.h).
#pragma once

#include <memory>
#include <string>

#include "host/media/video_encoder.h"

namespace td::media {

class FfmpegEncoder final : public VideoEncoder {
 public:
  FfmpegEncoder();
  ~FfmpegEncoder() override;
  FfmpegEncoder(const FfmpegEncoder&) = delete;
  FfmpegEncoder& operator=(const FfmpegEncoder&) = delete;

  HostResult open(const std::string& path, const VideoSettings& settings) override;
  HostResult addFrame(const Frame& frame) override;
  HostResult addSound(std::span<const std::int16_t> samples) override;
  HostResult close() override;

  bool isOpen() const override;
  std::uint64_t framesIn() const override { return framesIn_; }

 private:
  struct State;
  HostResult fail(const std::string& what, int averror = 0);

  std::unique_ptr<State> s_;
  std::string path_;
  std::uint64_t framesIn_ = 0;
  HostResult error_;
};

}  // namespace td::media
