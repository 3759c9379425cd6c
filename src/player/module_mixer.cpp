#include "player/module_mixer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

namespace td {

namespace {

using namespace mod;

xmp_context Context(void* context) { return static_cast<xmp_context>(context); }

// Reads up to `count` bytes; fewer only at the end of the file or on an
// error.
std::size_t ReadFully(int fd, std::uint8_t* into, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = read(fd, into + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// The highest pattern number in the order table: patterns 0..highest are
// stored after the header.
std::size_t HighestPattern(const std::uint8_t* header) {
  return *std::max_element(header + kOrderTableAt, header + kOrderTableAt + kOrderEntries);
}

// Rounds the mix to the levels of a `bits`-bit DAC, kept at full scale.
void Quantise(std::int16_t* samples, std::size_t count, int bits) {
  const int shift = 16 - bits;
  const int low = -(1 << (bits - 1));
  const int high = (1 << (bits - 1)) - 1;
  for (std::size_t i = 0; i < count; ++i) {
    const int level = std::clamp((samples[i] + (1 << (shift - 1))) >> shift, low, high);
    samples[i] = static_cast<std::int16_t>(level * (1 << shift));
  }
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::size_t RequiredModuleBytes(const std::uint8_t* header) {
  const std::size_t highest = HighestPattern(header);
  std::size_t samples = 0;
  for (std::size_t i = 0; i < kSamples; ++i) {
    samples += 2 * std::size_t{ReadWord(header + SampleRecordAt(i) + kSampleLengthAt)};
  }
  return kHeaderBytes + (highest + 1) * kPatternBytes + samples;
}

ModuleImage ReadModuleFile(const std::string& fileName) {
  ModuleImage image;
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is then
  // refused below like every file that is not a regular one.
  FileDescriptor fd(open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return image;
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return image;
  std::uint8_t header[kHeaderBytes];
  if (ReadFully(fd.get(), header, kHeaderBytes) < kHeaderBytes) return image;
  const std::size_t required = RequiredModuleBytes(header);
  assert(required <= kMaxModuleBytes);
  try {
    image.bytes.resize(required);
  } catch (const std::bad_alloc&) {
    image.status = kStatusOutOfMemory;
    return image;
  }
  std::memcpy(image.bytes.data(), header, kHeaderBytes);
  // Whatever lies beyond what the header describes is not read.
  const std::size_t rest = required - kHeaderBytes;
  if (ReadFully(fd.get(), image.bytes.data() + kHeaderBytes, rest) < rest) {
    image.bytes = {};
    return image;
  }
  image.status = kStatusPlaying;
  return image;
}

void PrepareForLoading(std::vector<std::uint8_t>& image, bool skipVolumeSlides) {
  assert(image.size() >= kHeaderBytes);
  std::memcpy(image.data() + kTagAt, "M!K!", kTagBytes);
  image[kRestartAt] = 0;
  for (std::size_t i = 0; i < kSamples; ++i) {
    std::uint8_t* record = image.data() + SampleRecordAt(i);
    record[kSampleFinetuneAt] &= 0x0F;
    record[kSampleVolumeAt] = static_cast<std::uint8_t>(std::min<unsigned>(record[kSampleVolumeAt], kMaxVolume));
  }
  const std::size_t end = CellAt(HighestPattern(image.data()) + 1, 0, 0);
  assert(end <= image.size());
  for (std::size_t at = kHeaderBytes; at < end; at += kCellBytes) {
    CellFields cell = ReadCell(image.data() + at);
    if (cell.sample > kSamples) cell.sample = 0;
    if (skipVolumeSlides && cell.effect == 0xA) cell.effect = cell.parameter = 0;
    WriteCell(image.data() + at, cell);
  }
}

int ModuleMixer::ChannelVolume(std::uint8_t factor) {
  return static_cast<int>(std::lround(factor * 100.0 / 256.0));
}

ModuleMixer::ModuleMixer() : context_(xmp_create_context()) {}

ModuleMixer::~ModuleMixer() {
  release();
  if (context_ != nullptr) xmp_free_context(Context(context_));
}

std::int16_t ModuleMixer::load(const std::string& fileName, bool skipVolumeSlides) {
  assert(!loaded_);
  if (context_ == nullptr) return kStatusOutOfMemory;
  ModuleImage image = ReadModuleFile(fileName);
  if (image.status != kStatusPlaying) return image.status;
  PrepareForLoading(image.bytes, skipVolumeSlides);
  // libxmp copies what it needs; the image goes when this returns.
  const int result = xmp_load_module_from_memory(Context(context_), image.bytes.data(),
                                                 static_cast<long>(image.bytes.size()));
  if (result != 0) return result == -XMP_ERROR_SYSTEM ? kStatusOutOfMemory : kStatusNotAMod;
  loaded_ = true;
  xmp_module_info info{};
  xmp_get_module_info(Context(context_), &info);
  // Repeat mode 4 goes on from the first order position.
  info.mod->rst = 0;
  return kStatusPlaying;
}

std::int16_t ModuleMixer::start(int mixRate, DeviceSound sound,
                                const std::array<std::uint8_t, 4>& volumes, bool repeat,
                                const SystemControlPort* speaker) {
  assert(loaded_ && !started_);
  const int result = xmp_start_player(Context(context_), mixRate, XMP_FORMAT_MONO);
  if (result != 0) {
    release();
    return result == -XMP_ERROR_SYSTEM ? kStatusOutOfMemory : kStatusNotAMod;
  }
  // xmp_start_player resets the player settings, so they come after it.
  // The players of the time mixed without interpolation.
  xmp_set_player(Context(context_), XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
  for (int channel = 0; channel < 4; ++channel) {
    xmp_channel_vol(Context(context_), channel,
                    ChannelVolume(volumes[static_cast<std::size_t>(channel)]));
  }
  started_ = true;
  ended_ = false;
  repeat_ = repeat;
  mixRate_ = mixRate;
  sound_ = sound;
  speaker_ = speaker;
  return kStatusPlaying;
}

void ModuleMixer::mix(std::int16_t* out, std::size_t samples) {
  if (!started_ || ended_) {
    std::fill(out, out + samples, std::int16_t{0});
    return;
  }
  // loop 0: libxmp plays for ever; 1: the song once.
  const int loops = repeat_ ? 0 : 1;
  if (xmp_play_buffer(Context(context_), out, static_cast<int>(samples * sizeof(std::int16_t)),
                      loops) != 0) {
    ended_ = true;
    std::fill(out, out + samples, std::int16_t{0});
    return;
  }
  if (sound_ == DeviceSound::PcSpeaker) {
    // The music goes on while the speaker is switched off; it is just not
    // heard.
    if (speaker_ != nullptr && !speaker_->speakerEnabled()) {
      std::fill(out, out + samples, std::int16_t{0});
      return;
    }
    Quantise(out, samples, 6);  // a PWM speaker driver's 64 levels
  } else {
    Quantise(out, samples, 8);
  }
}

void ModuleMixer::release() {
  if (started_) xmp_end_player(Context(context_));
  if (loaded_) xmp_release_module(Context(context_));
  started_ = loaded_ = ended_ = false;
}

}  // namespace td
