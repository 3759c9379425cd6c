// The layout of a four-channel MOD file with 31 sample records, as the
// player reads it, the music tool writes it and the tests build it: the
// header, the sample records, the pattern cells. Words are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace td::mod {

// Header.
inline constexpr std::size_t kTitleBytes = 20;
inline constexpr std::size_t kSamples = 31;
inline constexpr std::size_t kSampleRecordsAt = 20;
inline constexpr std::size_t kSampleRecordBytes = 30;
inline constexpr std::size_t kSongLengthAt = 950;  // order positions played, 1..128
inline constexpr std::size_t kRestartAt = 951;
inline constexpr std::size_t kOrderTableAt = 952;
inline constexpr std::size_t kOrderEntries = 128;
inline constexpr std::size_t kTagAt = 1080;  // "M.K." and the like
inline constexpr std::size_t kTagBytes = 4;
inline constexpr std::size_t kHeaderBytes = 1084;

// A sample record, from its start.
inline constexpr std::size_t kSampleNameBytes = 22;
inline constexpr std::size_t kSampleLengthAt = 22;      // word: length in words
inline constexpr std::size_t kSampleFinetuneAt = 24;    // low 4 bits: -8..7
inline constexpr std::size_t kSampleVolumeAt = 25;      // 0..64
inline constexpr std::size_t kSampleLoopStartAt = 26;   // word: in words
inline constexpr std::size_t kSampleLoopLengthAt = 28;  // word: in words, 1 = no loop
inline constexpr unsigned kMaxVolume = 64;
inline constexpr std::size_t kMaxSampleWords = 65535;

// Patterns follow the header: 64 rows of 4 channels, a cell of 4 bytes:
// sample number's high nibble and period's top 4 bits; period's low 8
// bits; sample number's low nibble and effect; effect parameter.
inline constexpr std::size_t kChannels = 4;
inline constexpr std::size_t kRows = 64;
inline constexpr std::size_t kCellBytes = 4;
inline constexpr std::size_t kPatternBytes = kRows * kChannels * kCellBytes;
// An order entry is a byte: the highest can name pattern 255.
inline constexpr std::size_t kPatternNumbers = 256;

// The most a header can describe: 256 patterns, 31 samples of 65,535 words.
inline constexpr std::size_t kMaxModuleBytes =
    kHeaderBytes + kPatternNumbers * kPatternBytes + kSamples * 2 * kMaxSampleWords;

// Where sample record `index` (0..30) starts.
constexpr std::size_t SampleRecordAt(std::size_t index) {
  return kSampleRecordsAt + index * kSampleRecordBytes;
}

// Where a cell starts in the file.
constexpr std::size_t CellAt(std::size_t pattern, std::size_t row, std::size_t channel) {
  return kHeaderBytes + pattern * kPatternBytes + (row * kChannels + channel) * kCellBytes;
}

constexpr unsigned ReadWord(const std::uint8_t* at) { return unsigned{at[0]} << 8 | at[1]; }

constexpr void WriteWord(std::uint8_t* at, unsigned value) {
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value);
}

struct CellFields {
  unsigned sample = 0;  // 0 none, 1..31; the format has room for 255
  unsigned period = 0;  // 0 none, 12 bits
  unsigned effect = 0;  // 0x0..0xF
  unsigned parameter = 0;
};

constexpr CellFields ReadCell(const std::uint8_t* at) {
  return {unsigned(at[0] & 0xF0) | unsigned(at[2] >> 4), unsigned(at[0] & 0x0F) << 8 | at[1],
          unsigned(at[2] & 0x0F), at[3]};
}

constexpr void WriteCell(std::uint8_t* at, const CellFields& cell) {
  at[0] = static_cast<std::uint8_t>((cell.sample & 0xF0) | (cell.period >> 8 & 0x0F));
  at[1] = static_cast<std::uint8_t>(cell.period);
  at[2] = static_cast<std::uint8_t>((cell.sample & 0x0F) << 4 | (cell.effect & 0x0F));
  at[3] = static_cast<std::uint8_t>(cell.parameter);
}

}  // namespace td::mod
