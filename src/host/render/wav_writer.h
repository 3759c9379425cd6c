// A 16-bit mono PCM WAV file written as samples come; the sizes in the
// header are filled in by finish().
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace td::render {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // False with a message when the file cannot be created.
  bool open(const std::string& path, std::uint32_t sampleRate, std::string& error);
  // Before the first samples: the rate becomes known when the music starts.
  void setSampleRate(std::uint32_t sampleRate) { sampleRate_ = sampleRate; }
  void write(std::span<const std::int16_t> samples);
  // Writes the header sizes and closes; false on a write error.
  bool finish(std::string& error);

 private:
  void writeHeader(std::uint32_t dataBytes);
  std::FILE* file_ = nullptr;
  std::string path_;
  std::uint32_t sampleRate_ = 0;
  std::uint64_t samples_ = 0;
  bool failed_ = false;
};

}  // namespace td::render
