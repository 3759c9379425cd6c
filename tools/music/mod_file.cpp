/*
 * Turns a module in memory into the bytes of an "M.K." file. WriteMod checks the title, orders and
 * pattern count, sizes a zeroed buffer for the header and the stored patterns, fills it in place
 * at the offsets of the td::mod layout, and then appends the sample data. Samples and cells are
 * checked just before they are written, because their integers are narrowed to smaller fields
 * there. NotePeriod and PeriodNote search the same table in opposite directions.
 */
#include "mod_file.h"

#include <algorithm>

namespace td::music {
namespace {

// Indexed by note - 1, one octave a row. A higher note has a smaller period, about half for each
// octave: 856, 428, 214.
constexpr std::array<int, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// `text` in a field of `width` bytes, padded with zeros.
void PutText(uint8_t* field, const std::string& text, std::size_t width) {
  // Text that fills the field gets no closing zero, and longer text is cut, so callers check the
  // length first.
  for (std::size_t i = 0; i < width; ++i) field[i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

void CheckSample(const Sample& s, int slot) {
  const std::string where = "sample " + std::to_string(slot + 1) + ": ";
  if (s.name.size() > 22) throw ModError(where + "name longer than 22 characters");
  if (s.data.size() % 2 != 0) throw ModError(where + "odd length");
  if (s.data.size() > kMaxSampleBytes) throw ModError(where + "too long");
  if (s.finetune < -8 || s.finetune > 7) throw ModError(where + "finetune out of range");
  if (s.volume < 0 || s.volume > 64) throw ModError(where + "volume out of range");
  if (s.loopLength != 0) {
    if (s.loopStart % 2 != 0 || s.loopLength % 2 != 0)
      throw ModError(where + "odd loop");
    // The shortest loop is 4 points, or 2 words. A loop of 2 points would be written as length 1,
    // which means no loop.
    if (s.loopLength < 4 || s.loopStart + s.loopLength > s.data.size())
      throw ModError(where + "loop outside the sample");
  }
}

void CheckCell(const Cell& c) {
  if (c.note < 0 || c.note > 36) throw ModError("note out of range");
  if (c.sample < 0 || c.sample > kSampleSlots) throw ModError("sample number out of range");
  if (c.effect < 0 || c.effect > 0xF) throw ModError("effect out of range");
  if (c.param < 0 || c.param > 0xFF) throw ModError("effect parameter out of range");
}

}  // namespace

int NotePeriod(int note) {
  if (note < 1 || note > 36) throw ModError("note out of range");
  return kPeriods[static_cast<std::size_t>(note - 1)];
}

// Only exact table values match: 428 is at index 12 and gives note 13, while 427 gives 0.
int PeriodNote(int period) {
  auto it = std::find(kPeriods.begin(), kPeriods.end(), period);
  return it == kPeriods.end() ? 0 : static_cast<int>(it - kPeriods.begin()) + 1;
}

std::vector<uint8_t> WriteMod(const Module& module) {
  if (module.title.size() > 20) throw ModError("title longer than 20 characters");
  if (module.orders.empty() || module.orders.size() > kOrderSlots)
    throw ModError("order list must have 1..128 entries");
  if (module.restart < 0 || module.restart > 127) throw ModError("restart out of range");
  for (int p : module.orders) {
    if (p < 0 || p >= static_cast<int>(module.patterns.size()))
      throw ModError("order names a missing pattern");
  }
  if (module.patterns.size() > 100) throw ModError("too many patterns");

  using namespace td::mod;
  // The file holds patterns 0 up to the highest one the order table names.
  const auto stored = static_cast<std::size_t>(*std::max_element(module.orders.begin(), module.orders.end()) + 1);
  // The offset of the first cell after the last stored pattern is also where the sample data
  // starts. Orders 0, 2, 1 store three patterns. The zero fill covers the unused order entries.
  std::vector<uint8_t> out(CellAt(stored, 0, 0), 0);
  PutText(out.data(), module.title, kTitleBytes);
  for (std::size_t i = 0; i < kSamples; ++i) {
    const Sample& s = module.samples[i];
    CheckSample(s, static_cast<int>(i));
    uint8_t* record = out.data() + SampleRecordAt(i);
    PutText(record, s.name, kSampleNameBytes);
    WriteWord(record + kSampleLengthAt, static_cast<unsigned>(s.data.size() / 2));
    // Keeps the low four bits of the two's complement value: -1 becomes 0x0F and -8 becomes 0x08.
    record[kSampleFinetuneAt] = static_cast<uint8_t>(s.finetune & 0x0F);
    record[kSampleVolumeAt] = static_cast<uint8_t>(s.volume);
    // A loop length of 1 word is the format's "no loop".
    WriteWord(record + kSampleLoopStartAt, static_cast<unsigned>(s.loopStart / 2));
    WriteWord(record + kSampleLoopLengthAt, s.loopLength != 0 ? static_cast<unsigned>(s.loopLength / 2) : 1);
  }
  out[kSongLengthAt] = static_cast<uint8_t>(module.orders.size());
  out[kRestartAt] = static_cast<uint8_t>(module.restart);
  std::copy(module.orders.begin(), module.orders.end(), out.begin() + kOrderTableAt);
  PutText(out.data() + kTagAt, "M.K.", kTagBytes);

  for (std::size_t p = 0; p < stored; ++p) {
    for (std::size_t row = 0; row < kRows; ++row) {
      for (std::size_t channel = 0; channel < kChannels; ++channel) {
        const Cell& c = module.patterns[p][row][channel];
        CheckCell(c);
        WriteCell(out.data() + CellAt(p, row, channel),
                  {static_cast<unsigned>(c.sample), static_cast<unsigned>(c.note != 0 ? NotePeriod(c.note) : 0),
                   static_cast<unsigned>(c.effect), static_cast<unsigned>(c.param)});
      }
    }
  }
  // The data follows in slot order with nothing in between, so a reader finds each sample by
  // adding up the lengths in the records before it.
  for (const Sample& s : module.samples) {
    for (int8_t v : s.data) out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

}  // namespace td::music
