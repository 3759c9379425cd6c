// In-memory form of a four-channel, 31-instrument module and its writer.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "player/mod_layout.h"

namespace td::music {

// The format's counts, as the song's integers.
inline constexpr int kChannels = static_cast<int>(td::mod::kChannels);
inline constexpr int kRows = static_cast<int>(td::mod::kRows);
inline constexpr int kSampleSlots = static_cast<int>(td::mod::kSamples);
inline constexpr int kOrderSlots = static_cast<int>(td::mod::kOrderEntries);
inline constexpr std::size_t kMaxSampleBytes = 2 * td::mod::kMaxSampleWords;

// Thrown for a module that cannot be written in the format.
struct ModError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One pattern cell. note is 0 for none, else 1..36 for C-1..B-3
// (ProTracker's three octaves); sample is 0 for none, else 1..31.
struct Cell {
  int note = 0;
  int sample = 0;
  int effect = 0;  // 0x0..0xF
  int param = 0;   // 0x00..0xFF
  bool operator==(const Cell&) const = default;
};

using Pattern = std::array<std::array<Cell, kChannels>, kRows>;

// One sample slot. data holds 8-bit signed sample points; its size must be
// even (the format counts words). loopLength of 0 means no loop.
struct Sample {
  std::string name;           // at most 22 characters
  std::vector<int8_t> data;
  int finetune = 0;           // -8..7
  int volume = 64;            // 0..64
  std::size_t loopStart = 0;   // in sample points, even
  std::size_t loopLength = 0;  // in sample points, even; 0 = no loop
};

struct Module {
  std::string title;                       // at most 20 characters
  std::array<Sample, kSampleSlots> samples;
  std::vector<int> orders;                 // 1..128 pattern numbers
  std::vector<Pattern> patterns;           // every pattern the orders name
  int restart = 0;                         // the header's restart byte
};

// Amiga period of note 1..36 at finetune 0 (C-1 = 856 ... B-3 = 113).
int NotePeriod(int note);

// The note 1..36 whose period is exactly `period`, or 0 if there is none.
int PeriodNote(int period);

// Serialises `module` in the "M.K." layout. Throws ModError if a field is
// out of the format's range, an order names a missing pattern, or a
// sample's length or loop is odd or does not fit.
std::vector<uint8_t> WriteMod(const Module& module);

}  // namespace td::music
