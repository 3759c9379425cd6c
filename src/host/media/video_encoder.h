// Video files of the emulated frames and the music: what they hold.
// The container comes from the file name's ending:
//   .mkv   FFV1 in RGB, lossless: every pixel exact; FLAC sound at the mix
//          rate, exactly the samples as mixed.
//   .mp4   H.264 4:2:0 (libx264, CRF 16) and AAC at 48 kHz: plays in every
//          browser and is accepted by video sites as it is.
//   .webm  VP9 4:2:0 (libvpx, CRF 24) and Opus at 48 kHz.
//   .webp  an animated WebP picture (libwebp, quality 80), without sound,
//          looping: small previews for web pages.
// Sound for AAC and Opus is brought to 48 kHz by holding each sample, as
// the window's audio device does.
//
// The picture is what a window of the video's size shows (window_picture.h).
// Deterministic: the same frames and samples give the same file, byte for
// byte (fixed encoder threads, bit-exact flags, no dates or random IDs).
// One user at a time; it does its work on the caller's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "errors/host_error.h"
#include "vga/frame.h"

namespace td::media {

enum class Container { Matroska, Mp4, WebM, AnimatedWebP };

// From the ending (.mkv, .mp4, .webm, .webp; any case); nullopt for anything else.
std::optional<Container> ContainerFor(const std::string& path);

// The video's size unless asked otherwise (the window's recordings, the
// renderer's --video): 4:3, as a VGA monitor showed the picture.
inline constexpr int kDefaultVideoWidth = 1280;
inline constexpr int kDefaultVideoHeight = 960;

struct VideoSettings {
  int width = kDefaultVideoWidth;  // even, at least 2
  int height = kDefaultVideoHeight;
  // Frames per second of the file: 0 for the VGA's own 70.086 (as the exact
  // fraction 25,175,000 / 359,200), else a whole number below it, to which
  // the frames are brought by dropping evenly: each frame of the file shows
  // the VGA frame on screen at its moment.
  int fps = 0;
  // The rate of the samples given to addSound; 0: no sound track.
  int mixRate = 0;
};

// What a VideoRecorder writes with. The FFmpeg implementation is
// FfmpegEncoder (ffmpeg_encoder.h); the window loads it only when a
// recording starts (video_encoder_module.h).
class VideoEncoder {
 public:
  // Abandons an unfinished file without reporting; close() to finish it.
  virtual ~VideoEncoder() = default;

  // Creates (or truncates) `path` and writes its header.
  virtual HostResult open(const std::string& path, const VideoSettings& settings) = 0;
  // Every VGA frame, in order.
  virtual HostResult addFrame(const Frame& frame) = 0;
  // Mono samples at the mix rate, in order; mixRate / 70.086 a frame keeps
  // them in step with the pictures.
  virtual HostResult addSound(std::span<const std::int16_t> samples) = 0;
  // Encodes what is left, writes the trailer and closes the file. The first
  // error met since open() comes back here too.
  virtual HostResult close() = 0;

  virtual bool isOpen() const = 0;
  virtual std::uint64_t framesIn() const = 0;
};

}  // namespace td::media
