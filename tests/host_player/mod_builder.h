// Small MOD files for the player's tests, built byte by byte.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "player/mod_layout.h"

namespace td::test {

using Cell = mod::CellFields;

// Holds a module as three separate parts, header, patterns and samples, which bytes() joins into a
// file image. Because the parts grow apart, samples, cells and orders can be set in whatever
// sequence suits the test, and each setter returns the builder so that calls chain. Nothing is
// checked, so a test can also describe a module that breaks the format's rules.
class ModBuilder {
 public:
  // A new builder is a header alone: one song position, playing pattern 0 because the order table
  // is zero, and no pattern data until cell() or ensurePatterns() adds some.
  ModBuilder() : bytes_(mod::kHeaderBytes, 0) {
    std::copy_n("test", 4, bytes_.begin());
    bytes_[mod::kSongLengthAt] = 1;
    bytes_[mod::kRestartAt] = 0x7F;
    std::copy_n("M.K.", mod::kTagBytes, bytes_.begin() + mod::kTagAt);
  }

  // A looping square-wave sample of `words` words at full volume.
  ModBuilder& sample(int number, int words) {
    // Sample numbers count from 1 and the records from 0, so sample 1 is record 0.
    std::uint8_t* record = bytes_.data() + mod::SampleRecordAt(static_cast<std::size_t>(number - 1));
    mod::WriteWord(record + mod::kSampleLengthAt, static_cast<unsigned>(words));
    record[mod::kSampleVolumeAt] = mod::kMaxVolume;
    mod::WriteWord(record + mod::kSampleLoopLengthAt, static_cast<unsigned>(words));  // loop it all
    std::vector<std::uint8_t> data(static_cast<std::size_t>(words) * 2);
    // MOD samples are signed bytes, so 156 reads as -100: 32 words give 32 bytes at +100, then 32
    // at -100.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = i < data.size() / 2 ? 100 : 156;
    // Data is laid down in call order, not by number, so add samples in ascending order for the
    // data to match the records.
    samples_.push_back(data);
    return *this;
  }
  // Sets one byte of sample record `number` (1..31), at `field` (a
  // kSample...At offset).
  ModBuilder& sampleByte(int number, std::size_t field, std::uint8_t value) {
    bytes_[mod::SampleRecordAt(static_cast<std::size_t>(number - 1)) + field] = value;
    return *this;
  }
  ModBuilder& order(std::vector<int> patterns) {
    // Only the song length and the listed entries change; no pattern data is made for them.
    bytes_[mod::kSongLengthAt] = static_cast<std::uint8_t>(patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i)
      bytes_[mod::kOrderTableAt + i] = static_cast<std::uint8_t>(patterns[i]);
    return *this;
  }
  // Sets the order table entry without counting it in the song length.
  ModBuilder& orderEntry(std::size_t index, int pattern) {
    bytes_[mod::kOrderTableAt + index] = static_cast<std::uint8_t>(pattern);
    return *this;
  }
  ModBuilder& restart(int position) {
    bytes_[mod::kRestartAt] = static_cast<std::uint8_t>(position);
    return *this;
  }
  ModBuilder& tag(const char* four) {
    std::copy_n(four, mod::kTagBytes, bytes_.begin() + mod::kTagAt);
    return *this;
  }
  ModBuilder& cell(int pattern, int row, int channel, Cell c) {
    // This must come before patterns_.data() is taken, since growing the vector may move its
    // storage.
    ensurePatterns(pattern + 1);
    const std::size_t at = mod::CellAt(static_cast<std::size_t>(pattern), static_cast<std::size_t>(row),
                                       static_cast<std::size_t>(channel));
    // CellAt counts from the start of the file, while patterns_ begins after the header.
    mod::WriteCell(patterns_.data() + (at - mod::kHeaderBytes), c);
    return *this;
  }
  ModBuilder& ensurePatterns(int count) {
    // Only ever grows, and the new bytes are zero, which makes empty cells.
    if (patterns_.size() < static_cast<std::size_t>(count) * mod::kPatternBytes)
      patterns_.resize(static_cast<std::size_t>(count) * mod::kPatternBytes);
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

// The same note without the slides. Its image is 1084 + 1024 + 64 = 2172 bytes, and since the
// sample loops, the note sounds on through the pattern.
inline ModBuilder PlainNote() {
  ModBuilder b;
  b.sample(1, 32).order({0}).cell(0, 0, 0, {1, 428, 0, 0});
  return b;
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Root mean square of samples from `from` up to but not including `to`, which must be larger.
// All-zero samples give exactly 0.0, so tests can compare silence for equality.
inline double Rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(to - from));
}

}  // namespace td::test
