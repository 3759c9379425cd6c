// 16-bit PCM WAV files on libsndfile, for the scripted renderer's audio.wav,
// the window's sound recording and the music tool. Samples are written as
// they come, in the caller's blocks; every failure comes back as a value
// naming the file and the reason, and the first one sticks: later writes and
// close() report it again, so a caller may check only close().
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "errors/host_error.h"

struct sf_private_tag;  // libsndfile's SNDFILE

namespace td::media {

// How long a file may grow.
enum class WavLength {
  // The caller knows it stays under the 4 GiB of a RIFF header: a plain WAV
  // file (44-byte header); a write that would pass the limit is refused.
  FitsWav,
  // Any length: RF64, whose 64-bit sizes never wrap, written as a plain
  // WAV file when it ends under the limit.
  Unbounded,
};

class WavWriter {
 public:
  WavWriter() = default;
  // Closes an open file without reporting; call close() to learn the result.
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates (or truncates) `path` for `channels` interleaved channels at
  // `sampleRate` Hz.
  HostResult open(const std::string& path, int sampleRate, int channels,
                  WavLength length = WavLength::Unbounded);
  // Appends whole frames of interleaved samples.
  HostResult write(std::span<const std::int16_t> samples);
  // Writes the final sizes into the header and closes the file.
  HostResult close();

  bool isOpen() const { return file_ != nullptr; }
  std::uint64_t framesWritten() const { return frames_; }

  // For tests of files past 4 GiB: moves the end on by `frames` without
  // writing them, leaving a hole that reads as silence.
  HostResult skipFramesForTest(std::uint64_t frames);

  // The most sample bytes a plain WAV file's header can count: its RIFF
  // size (data + 36 bytes of header) is 32 bits.
  static constexpr std::uint64_t kWavMaxDataBytes = 0xFFFFFFFFull - 36;

 private:
  HostResult fail(const std::string& reason);
  HostResult checkRoom(std::uint64_t frames);

  sf_private_tag* file_ = nullptr;
  std::string path_;
  int channels_ = 1;
  WavLength length_ = WavLength::Unbounded;
  std::uint64_t frames_ = 0;
  HostResult error_;
};

}  // namespace td::media
