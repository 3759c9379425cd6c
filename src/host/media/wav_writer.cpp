/*
 * Writes 16-bit samples through libsndfile and keeps the first error. open() chooses plain WAV or
 * RF64 and resets the state; write() and skipFramesForTest() both ask checkRoom() before they
 * touch the file and then advance frames_. Failures pass through fail(), which puts the path
 * before the reason.
 */
#include "host/media/wav_writer.h"

#include <sndfile.h>

#include <cassert>

namespace td::media {

namespace {

constexpr std::uint64_t kBytesPerSample = 2;

// libsndfile's message without its "System error : " prefix and final full
// stop, as the rest of the program words a reason.
std::string Reason(SNDFILE* file) {
  std::string text = sf_strerror(file);
  constexpr std::string_view kPrefix = "System error : ";
  if (text.starts_with(kPrefix)) text.erase(0, kPrefix.size());
  if (text.ends_with('.')) text.pop_back();
  return text;
}

}  // namespace

WavWriter::~WavWriter() {
  if (file_ != nullptr) sf_close(file_);
}

HostResult WavWriter::fail(const std::string& reason) {
  // A later failure returns the first error, not its own, as it is often only a consequence.
  if (!error_) error_ = HostError{path_ + ": " + reason};
  return error_;
}

HostResult WavWriter::open(const std::string& path, int sampleRate, int channels,
                           WavLength length) {
  assert(file_ == nullptr && sampleRate > 0 && channels > 0);
  path_ = path;
  channels_ = channels;
  length_ = length;
  frames_ = 0;
  error_.reset();
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = (length == WavLength::FitsWav ? SF_FORMAT_WAV : SF_FORMAT_RF64) | SF_FORMAT_PCM_16;
  file_ = sf_open(path.c_str(), SFM_WRITE, &info);
  // There is no handle after a failed open; libsndfile keeps that error for a null one.
  if (file_ == nullptr) return fail(Reason(nullptr));
  // Must be set before any samples are written. It lets libsndfile turn the header into plain WAV
  // on closing if the file stayed small enough.
  if (length == WavLength::Unbounded &&
      sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE) != SF_TRUE) {
    return fail("cannot write RF64");
  }
  return std::nullopt;
}

HostResult WavWriter::checkRoom(std::uint64_t frames) {
  if (error_) return error_;
  assert(file_ != nullptr);
  // Stereo takes 4 bytes a frame, so 1,073,741,814 frames fit and one more is refused before
  // anything is written.
  if (length_ == WavLength::FitsWav &&
      (frames_ + frames) * static_cast<std::uint64_t>(channels_) * kBytesPerSample >
          kWavMaxDataBytes) {
    return fail("longer than a WAV file can hold (4 GiB)");
  }
  return std::nullopt;
}

HostResult WavWriter::write(std::span<const std::int16_t> samples) {
  assert(samples.size() % static_cast<std::size_t>(channels_) == 0);
  const std::uint64_t frames = samples.size() / static_cast<std::size_t>(channels_);
  if (HostResult error = checkRoom(frames)) return error;
  const auto count = static_cast<sf_count_t>(samples.size());
  const sf_count_t written = sf_write_short(file_, samples.data(), count);
  // Counts what reached the file even when the write fell short, so framesWritten() stays right
  // after an error.
  frames_ += static_cast<std::uint64_t>(written) / static_cast<std::uint64_t>(channels_);
  if (written != count) return fail(Reason(file_));
  return std::nullopt;
}

HostResult WavWriter::skipFramesForTest(std::uint64_t frames) {
  if (HostResult error = checkRoom(frames)) return error;
  const auto to = static_cast<sf_count_t>(frames_ + frames);
  if (sf_seek(file_, to, SEEK_SET) != to) return fail(Reason(file_));
  frames_ += frames;
  return std::nullopt;
}

HostResult WavWriter::close() {
  if (file_ == nullptr) return error_;
  const int result = sf_close(file_);
  // Cleared whatever the result, since the handle is gone after sf_close(); the destructor must
  // not close it again. For the same reason the message below comes from the error number.
  file_ = nullptr;
  if (result != SF_ERR_NO_ERROR) return fail(sf_error_number(result));
  return error_;
}

}  // namespace td::media
