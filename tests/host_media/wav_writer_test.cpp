// The WAV writer on real files: the exact plain header of ordinary runs,
// RF64 past 4 GiB (on sparse files, so nothing of that size is written),
// the 4 GiB limit of plain WAV, and failures as values with file and reason.
#include "host/media/wav_writer.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using td::media::WavLength;
using td::media::WavWriter;

std::vector<std::uint8_t> Slurp(const fs::path& path, std::size_t limit = SIZE_MAX) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes;
  char c;
  while (bytes.size() < limit && in.get(c)) bytes.push_back(static_cast<std::uint8_t>(c));
  return bytes;
}

std::uint64_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

// What a reader (libsndfile) finds: the length in frames, the rate, and
// `count` mono samples from frame `from`.
struct ReadBack {
  std::uint64_t frames = 0;
  int rate = 0;
  std::vector<std::int16_t> samples;
};

ReadBack Read(const fs::path& path, std::uint64_t from, std::size_t count) {
  SF_INFO info{};
  SNDFILE* in = sf_open(path.c_str(), SFM_READ, &info);
  if (in == nullptr) return {};
  ReadBack back{static_cast<std::uint64_t>(info.frames), info.samplerate, std::vector<std::int16_t>(count)};
  if (sf_seek(in, static_cast<sf_count_t>(from), SEEK_SET) != static_cast<sf_count_t>(from) ||
      sf_read_short(in, back.samples.data(), static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count)) {
    back.samples.clear();
  }
  sf_close(in);
  return back;
}

std::vector<std::int16_t> Ramp(std::size_t count) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(i * 977 - 32000);
  return samples;
}

class WavWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("td-wav-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Whether files here may have holes, so that a file of 4 GiB costs
  // nothing on the disk.
  bool SparseFiles() {
    const fs::path probe = dir / "probe";
    { std::ofstream(probe).put('x'); }
    fs::resize_file(probe, 6ull << 30);
    struct stat info {};
    const bool sparse = ::stat(probe.c_str(), &info) == 0 && info.st_blocks < 1024;
    fs::remove(probe);
    return sparse;
  }

  fs::path dir;
};

// The header of a plain file is the classic 44 bytes, the samples follow
// as written, little-endian, across blocks of any size.
TEST_F(WavWriterTest, PlainFileHasTheClassicHeaderAndTheSamplesAsWritten) {
  struct Case {
    int rate;
    int channels;
  };
  for (const Case c : {Case{11000, 1}, Case{5000, 1}, Case{44100, 2}}) {
    SCOPED_TRACE(c.rate);
    const fs::path path = dir / "a.wav";
    const std::vector<std::int16_t> samples = Ramp(3000);
    WavWriter wav;
    ASSERT_FALSE(wav.open(path, c.rate, c.channels, WavLength::FitsWav));
    for (std::size_t at = 0; at < samples.size(); at += 1000) {
      ASSERT_FALSE(wav.write({samples.data() + at, 1000}));
    }
    ASSERT_FALSE(wav.close());
    const auto bytes = Slurp(path);
    ASSERT_EQ(bytes.size(), 44u + 6000u);
    const std::uint64_t block = 2u * static_cast<unsigned>(c.channels);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(Le(bytes, 4, 4), 36u + 6000u);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le(bytes, 16, 4), 16u);                     // fmt size
    EXPECT_EQ(Le(bytes, 20, 2), 1u);                      // PCM
    EXPECT_EQ(Le(bytes, 22, 2), unsigned(c.channels));
    EXPECT_EQ(Le(bytes, 24, 4), unsigned(c.rate));
    EXPECT_EQ(Le(bytes, 28, 4), c.rate * block);          // bytes per second
    EXPECT_EQ(Le(bytes, 32, 2), block);
    EXPECT_EQ(Le(bytes, 34, 2), 16u);
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    EXPECT_EQ(Le(bytes, 40, 4), 6000u);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      ASSERT_EQ(static_cast<std::int16_t>(Le(bytes, 44 + 2 * i, 2)), samples[i]) << i;
    }
  }
}

// A file of any length ends as a plain WAV file when it stays small; any
// reader gets the samples back.
TEST_F(WavWriterTest, UnboundedFileEndsAsWavWhenSmall) {
  const fs::path path = dir / "u.wav";
  const std::vector<std::int16_t> samples = Ramp(5000);
  WavWriter wav;
  ASSERT_FALSE(wav.open(path, 14000, 1));
  ASSERT_FALSE(wav.write(samples));
  ASSERT_FALSE(wav.close());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Slurp(path, 4).data()), 4), "RIFF");
  const ReadBack back = Read(path, 0, 5000);
  EXPECT_EQ(back.frames, 5000u);
  EXPECT_EQ(back.rate, 14000);
  EXPECT_EQ(back.samples, samples);
}

// Past 4 GiB the sizes go into RF64's 64-bit fields: exact, never wrapped.
TEST_F(WavWriterTest, UnboundedFilePast4GiBIsRf64WithExactSizes) {
  if (!SparseFiles()) GTEST_SKIP() << "no sparse files in " << dir;
  const fs::path path = dir / "big.wav";
  const std::vector<std::int16_t> tail = Ramp(1000);
  const std::uint64_t gap = 2'200'000'000;  // 4.4 GB of silence
  WavWriter wav;
  ASSERT_FALSE(wav.open(path, 14000, 1));
  ASSERT_FALSE(wav.write(tail));
  ASSERT_FALSE(wav.skipFramesForTest(gap));
  ASSERT_FALSE(wav.write(tail));
  ASSERT_FALSE(wav.close());
  const std::uint64_t frames = gap + 2000;

  const auto header = Slurp(path, 512);
  ASSERT_EQ(std::string(header.begin(), header.begin() + 4), "RF64");
  EXPECT_EQ(Le(header, 4, 4), 0xFFFFFFFFu);
  ASSERT_EQ(std::string(header.begin() + 12, header.begin() + 16), "ds64");
  const std::uint64_t riffSize = Le(header, 20, 8);
  const std::uint64_t dataSize = Le(header, 28, 8);
  EXPECT_EQ(dataSize, 2 * frames);
  EXPECT_EQ(riffSize + 8, fs::file_size(path));

  const ReadBack back = Read(path, frames - 1000, 1000);
  EXPECT_EQ(back.frames, frames);
  EXPECT_EQ(back.samples, tail);
}

// A plain file refuses what would pass its limit, and its header keeps the
// exact size of what it holds.
TEST_F(WavWriterTest, PlainFileRefusesToPass4GiB) {
  if (!SparseFiles()) GTEST_SKIP() << "no sparse files in " << dir;
  const fs::path path = dir / "full.wav";
  const std::uint64_t room = WavWriter::kWavMaxDataBytes / 2;  // frames that fit
  const std::vector<std::int16_t> block = Ramp(1000);
  WavWriter wav;
  ASSERT_FALSE(wav.open(path, 14000, 1, WavLength::FitsWav));
  ASSERT_FALSE(wav.skipFramesForTest(room - 1500));
  ASSERT_FALSE(wav.write(block));
  const td::HostResult error = wav.write(block);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, path.string() + ": longer than a WAV file can hold (4 GiB)");
  EXPECT_EQ(wav.write(block)->message, error->message);
  const td::HostResult closed = wav.close();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->message, error->message);

  const auto header = Slurp(path, 44);
  const std::uint64_t data = 2 * (room - 500);
  EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "RIFF");
  EXPECT_EQ(Le(header, 40, 4), data);
  EXPECT_EQ(Le(header, 4, 4), 36 + data);
  EXPECT_EQ(fs::file_size(path), 44 + data);
}

// Files that cannot be made: the file and the reason, as a value.
TEST_F(WavWriterTest, OpenFailureNamesTheFileAndTheReason) {
  struct Case {
    fs::path path;
    std::string reason;
  };
  for (const Case& c : {Case{"/dev/full", "No space left on device"},
                        Case{dir / "missing" / "a.wav", "No such file or directory"},
                        Case{dir, "Is a directory"}}) {
    for (WavLength length : {WavLength::FitsWav, WavLength::Unbounded}) {
      WavWriter wav;
      const td::HostResult error = wav.open(c.path, 11000, 1, length);
      ASSERT_TRUE(error) << c.path;
      EXPECT_EQ(error->message, c.path.string() + ": " + c.reason);
      EXPECT_FALSE(wav.isOpen());
      EXPECT_EQ(wav.close()->message, error->message);
    }
  }
}

// The disk fills up while samples come (a file size limit stands for it):
// the failing write says so, and so does the close.
TEST_F(WavWriterTest, WriteFailureIsReportedAndSticks) {
  const fs::path path = dir / "cut.wav";
  const std::vector<std::int16_t> block = Ramp(4096);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  WavWriter wav;
  ASSERT_FALSE(wav.open(path, 11000, 1));
  rlimit small = before;
  small.rlim_cur = 20000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  td::HostResult error;
  for (int i = 0; i < 4 && !error; ++i) error = wav.write(block);
  const td::HostResult closed = wav.close();
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, path.string() + ": File too large");
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->message, error->message);
}

}  // namespace
