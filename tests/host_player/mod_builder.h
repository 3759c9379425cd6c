// Small MOD files for the player's tests, built byte by byte.
#pragma once

#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace td::test {

struct Cell {
  int sample = 0;  // 1..31, 0 none
  int period = 0;  // 0 none
  int effect = 0;
  int parameter = 0;
};

class ModBuilder {
 public:
  ModBuilder() : bytes_(1084, 0) {
    std::copy_n("test", 4, bytes_.begin());
    bytes_[950] = 1;  // song length
    bytes_[951] = 0x7F;
    std::copy_n("M.K.", 4, bytes_.begin() + 1080);
  }

  // A looping square-wave sample of `words` words at full volume.
  ModBuilder& sample(int number, int words) {
    const std::size_t at = 20 + static_cast<std::size_t>(number - 1) * 30;
    bytes_[at + 22] = static_cast<std::uint8_t>(words >> 8);
    bytes_[at + 23] = static_cast<std::uint8_t>(words);
    bytes_[at + 25] = 64;                                     // volume
    bytes_[at + 28] = static_cast<std::uint8_t>(words >> 8);  // loop the whole sample
    bytes_[at + 29] = static_cast<std::uint8_t>(words);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(words) * 2);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = i < data.size() / 2 ? 100 : 156;
    samples_.push_back(data);
    return *this;
  }
  ModBuilder& order(std::vector<int> patterns) {
    bytes_[950] = static_cast<std::uint8_t>(patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i)
      bytes_[952 + i] = static_cast<std::uint8_t>(patterns[i]);
    return *this;
  }
  // Sets the order table entry without counting it in the song length.
  ModBuilder& orderEntry(std::size_t index, int pattern) {
    bytes_[952 + index] = static_cast<std::uint8_t>(pattern);
    return *this;
  }
  ModBuilder& restart(int position) {
    bytes_[951] = static_cast<std::uint8_t>(position);
    return *this;
  }
  ModBuilder& tag(const char* four) {
    std::copy_n(four, 4, bytes_.begin() + 1080);
    return *this;
  }
  ModBuilder& cell(int pattern, int row, int channel, Cell c) {
    ensurePatterns(pattern + 1);
    const std::size_t at = 1084 + static_cast<std::size_t>(pattern) * 1024 +
                           static_cast<std::size_t>(row) * 16 +
                           static_cast<std::size_t>(channel) * 4;
    patterns_[at - 1084 + 0] = static_cast<std::uint8_t>((c.sample & 0xF0) | (c.period >> 8));
    patterns_[at - 1084 + 1] = static_cast<std::uint8_t>(c.period);
    patterns_[at - 1084 + 2] = static_cast<std::uint8_t>(((c.sample & 0x0F) << 4) | c.effect);
    patterns_[at - 1084 + 3] = static_cast<std::uint8_t>(c.parameter);
    return *this;
  }
  ModBuilder& ensurePatterns(int count) {
    if (patterns_.size() < static_cast<std::size_t>(count) * 1024)
      patterns_.resize(static_cast<std::size_t>(count) * 1024);
    return *this;
  }

  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> out = bytes_;
    out.insert(out.end(), patterns_.begin(), patterns_.end());
    for (const auto& s : samples_) out.insert(out.end(), s.begin(), s.end());
    return out;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> patterns_;
  std::vector<std::vector<std::uint8_t>> samples_;
};

// One note held on channel 1 through pattern 0, with a volume slide down on
// every later row.
inline ModBuilder SlidingNote() {
  ModBuilder b;
  b.sample(1, 32).order({0}).cell(0, 0, 0, {1, 428, 0, 0});
  for (int row = 1; row < 64; ++row) b.cell(0, row, 0, {0, 0, 0xA, 0x0F});
  return b;
}

inline ModBuilder PlainNote() {
  ModBuilder b;
  b.sample(1, 32).order({0}).cell(0, 0, 0, {1, 428, 0, 0});
  return b;
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "td-player-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  std::string file(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline double Rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(to - from));
}

}  // namespace td::test
