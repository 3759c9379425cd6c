#include "mod_file.h"

#include <algorithm>

namespace music {
namespace {

constexpr std::array<int, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

void PutText(std::vector<uint8_t>& out, const std::string& text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
  }
}

void PutWord(std::vector<uint8_t>& out, std::size_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value & 0xFF));
}

void CheckSample(const Sample& s, int slot) {
  const std::string where = "sample " + std::to_string(slot + 1) + ": ";
  if (s.name.size() > 22) throw ModError(where + "name longer than 22 characters");
  if (s.data.size() % 2 != 0) throw ModError(where + "odd length");
  if (s.data.size() > kMaxSampleBytes) throw ModError(where + "too long");
  if (s.finetune < -8 || s.finetune > 7) throw ModError(where + "finetune out of range");
  if (s.volume < 0 || s.volume > 64) throw ModError(where + "volume out of range");
  if (s.loop_length != 0) {
    if (s.loop_start % 2 != 0 || s.loop_length % 2 != 0)
      throw ModError(where + "odd loop");
    if (s.loop_length < 4 || s.loop_start + s.loop_length > s.data.size())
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

  std::vector<uint8_t> out;
  PutText(out, module.title, 20);
  for (int i = 0; i < kSampleSlots; ++i) {
    const Sample& s = module.samples[static_cast<std::size_t>(i)];
    CheckSample(s, i);
    PutText(out, s.name, 22);
    PutWord(out, s.data.size() / 2);
    out.push_back(static_cast<uint8_t>(s.finetune & 0x0F));
    out.push_back(static_cast<uint8_t>(s.volume));
    if (s.loop_length != 0) {
      PutWord(out, s.loop_start / 2);
      PutWord(out, s.loop_length / 2);
    } else {
      PutWord(out, 0);
      PutWord(out, 1);  // the format's "no loop"
    }
  }
  out.push_back(static_cast<uint8_t>(module.orders.size()));
  out.push_back(static_cast<uint8_t>(module.restart));
  for (int i = 0; i < kOrderSlots; ++i) {
    out.push_back(i < static_cast<int>(module.orders.size())
                      ? static_cast<uint8_t>(module.orders[static_cast<std::size_t>(i)])
                      : 0);
  }
  PutText(out, "M.K.", 4);

  // The file holds patterns 0 up to the highest one the order table names.
  const int stored = *std::max_element(module.orders.begin(), module.orders.end()) + 1;
  for (int p = 0; p < stored; ++p) {
    for (const auto& row : module.patterns[static_cast<std::size_t>(p)]) {
      for (const Cell& c : row) {
        CheckCell(c);
        const int period = c.note != 0 ? NotePeriod(c.note) : 0;
        out.push_back(static_cast<uint8_t>((c.sample & 0xF0) | (period >> 8)));
        out.push_back(static_cast<uint8_t>(period & 0xFF));
        out.push_back(static_cast<uint8_t>(((c.sample & 0x0F) << 4) | c.effect));
        out.push_back(static_cast<uint8_t>(c.param));
      }
    }
  }
  for (const Sample& s : module.samples) {
    for (int8_t v : s.data) out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

}  // namespace music
