/*
 * Writes a 44-byte header with a data size of 0, appends the samples behind it, and at the end
 * writes the header again over the first with the real sizes. The calls go open(), write() as
 * often as needed, finish(). A failed write only sets failed_, which finish() turns into the
 * error.
 */
#include "render/wav_writer.h"

#include <array>

namespace td::render {

namespace {
// Low byte first, as WAV wants it on any machine: 0x1234 is stored as 34 12.
void Put16(std::array<std::uint8_t, 44>& h, int at, std::uint32_t v) {
  h[at] = static_cast<std::uint8_t>(v);
  h[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::array<std::uint8_t, 44>& h, int at, std::uint32_t v) {
  Put16(h, at, v & 0xFFFF);
  Put16(h, at + 2, v >> 16);
}
}  // namespace

WavWriter::~WavWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

bool WavWriter::open(const std::string& path, std::uint32_t sampleRate, std::string& error) {
  path_ = path;
  sampleRate_ = sampleRate;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) {
    error = path + ": cannot create";
    return false;
  }
  writeHeader(0);
  return true;
}

void WavWriter::writeHeader(std::uint32_t dataBytes) {
  std::array<std::uint8_t, 44> h{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0};
  // The RIFF size leaves out the 8 bytes of its own tag and size field: 44 - 8 = 36.
  Put32(h, 4, 36 + dataBytes);
  Put32(h, 24, sampleRate_);
  Put32(h, 28, sampleRate_ * 2);  // bytes per second
  Put16(h, 32, 2);                // block align
  Put16(h, 34, 16);               // bits per sample
  h[36] = 'd';
  h[37] = 'a';
  h[38] = 't';
  h[39] = 'a';
  Put32(h, 40, dataBytes);
  if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) failed_ = true;
}

void WavWriter::write(std::span<const std::int16_t> samples) {
  if (file_ == nullptr) return;
  for (std::int16_t s : samples) {
    const auto u = static_cast<std::uint16_t>(s);
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)};
    if (std::fwrite(bytes, 1, 2, file_) != 2) failed_ = true;
  }
  samples_ += samples.size();
}

bool WavWriter::finish(std::string& error) {
  if (file_ == nullptr) return true;
  if (std::fseek(file_, 0, SEEK_SET) != 0) failed_ = true;
  // Two bytes a sample: 11000 samples make 22000 data bytes and a RIFF size of 22036.
  writeHeader(static_cast<std::uint32_t>(samples_ * 2));
  if (std::fclose(file_) != 0) failed_ = true;
  // Keeps the destructor from closing the file a second time.
  file_ = nullptr;
  if (failed_) error = path_ + ": write error";
  return !failed_;
}

}  // namespace td::render
