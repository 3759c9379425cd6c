/*
 * Runs Synthesise on small hand-made recipes and measures the 8-bit data it returns, with no
 * stored reference sound to compare against. A tone comes back as a head up to loopStart followed
 * by a loop that fills the rest of the data; a drum comes back with loopLength 0. NoteRate turns a
 * recipe's note into the playing rate by which frequencies and lengths are judged. The closing
 * tests cover repeatable output and recipes that must throw.
 */
#include "synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>

namespace td::music {
namespace {

// Share of the energy of `x`, played at `rate`, that lies above `hz`
// (plain DFT; the inputs are short).
double EnergyAbove(const std::vector<std::int8_t>& x, std::size_t from, std::size_t count, double rate, double hz) {
  double above = 0.0, total = 0.0;
  const double n = static_cast<double>(count);
  // Bin 0 is left out, so a constant offset counts as neither high nor total energy. Bins past
  // count / 2 only mirror the lower ones for real input. Bin k stands for k * rate / n Hz: with
  // 128 samples at 12800 Hz, bin 25 is 2500 Hz and bin 26 is the first above it.
  for (std::size_t k = 1; k <= count / 2; ++k) {
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
      const double a = 2.0 * std::numbers::pi * static_cast<double>(k * i) / n;
      re += x[from + i] * std::cos(a);
      im -= x[from + i] * std::sin(a);
    }
    const double e = re * re + im * im;
    total += e;
    if (static_cast<double>(k) * rate / n > hz) above += e;
  }
  return total > 0.0 ? above / total : 0.0;
}

// Works in int, so a sample of -128 counts as 128, one more than the largest positive sample.
int Peak(const std::vector<std::int8_t>& x) {
  int p = 0;
  for (std::int8_t v : x) p = std::max(p, std::abs(static_cast<int>(v)));
  return p;
}

Recipe Tone(Wave wave, int cycle, int loopCycles) {
  Recipe r;
  r.name = "tone";
  r.wave = wave;
  r.cycle = cycle;
  r.loopCycles = loopCycles;
  r.top = 29;  // E-3
  r.limitHz = 2400.0;
  return r;
}

TEST(Synth, TonesLoopSeamlesslyAndStayBandLimited) {
  struct Case {
    const char* what;
    Recipe recipe;
  };
  Recipe pwm = Tone(Wave::Pulse, 32, 64);
  pwm.pwm = 0.2;
  // Detune has to stay below loopCycles: 1 of 32 is accepted here, while RejectsRecipesOutOfRange
  // expects a throw when the two are equal.
  Recipe detuned = Tone(Wave::Saw, 64, 32);
  detuned.detune = 1;
  const Case cases[] = {
      {"saw", Tone(Wave::Saw, 128, 1)},
      {"pulse", Tone(Wave::Pulse, 64, 1)},
      {"triangle", Tone(Wave::Triangle, 64, 1)},
      {"sine", Tone(Wave::Sine, 32, 1)},
      {"pulse with PWM", pwm},
      {"detuned saws", detuned},
  };
  for (const Case& c : cases) {
    const Synthesised s = Synthesise(c.recipe);
    ASSERT_GT(s.loopLength, 0u) << c.what;
    // A MOD header stores loop start and length in 16-bit words, so an odd start could not be
    // written.
    EXPECT_EQ(s.loopStart % 2, 0u) << c.what;
    // The loop ends with the data, which is what lets data.back() stand for the loop's last sample
    // below.
    EXPECT_EQ(s.loopStart + s.loopLength, s.data.size()) << c.what;
    // 0.9 * 127 is 114.3, so only peaks of 114 and 115 pass.
    EXPECT_NEAR(Peak(s.data), 0.9 * 127, 1.0) << c.what;
    // The jump from the loop's end back to its start is no bigger than
    // the steps inside the loop.
    int maxStep = 0;
    // Begins one past loopStart so that the step from the head into the loop is not counted; a
    // large step there would loosen the seam check.
    for (std::size_t i = s.loopStart + 1; i < s.data.size(); ++i)
      maxStep = std::max(maxStep, std::abs(s.data[i] - s.data[i - 1]));
    EXPECT_LE(std::abs(s.data[s.loopStart] - s.data.back()), maxStep) << c.what;
    // Played at its top note, almost nothing of the loop lies above the limit.
    const double rate = NoteRate(c.recipe.top);
    // Measured 100 Hz over the recipe's limitHz, which leaves the DFT bins next to the limit some
    // room.
    EXPECT_LT(EnergyAbove(s.data, s.loopStart, s.loopLength, rate, 2500.0), 0.01) << c.what;
  }
}

TEST(Synth, ToneHeadDecaysToTheSustainLevel) {
  Recipe r = Tone(Wave::Saw, 64, 1);
  r.attack = 0.001;
  r.decay = 0.05;
  r.sustain = 0.25;
  const Synthesised s = Synthesise(r);
  int headPeak = 0, loopPeak = 0;
  for (std::size_t i = 0; i < s.loopStart; ++i) headPeak = std::max(headPeak, std::abs(static_cast<int>(s.data[i])));
  for (std::size_t i = s.loopStart; i < s.data.size(); ++i)
    loopPeak = std::max(loopPeak, std::abs(static_cast<int>(s.data[i])));
  // Dividing the peaks cancels the overall gain, so only the envelope matters. The cast avoids an
  // integer division, which would give 0 for any loop quieter than the head.
  EXPECT_NEAR(static_cast<double>(loopPeak) / headPeak, 0.25, 0.05);
}

TEST(Synth, DrumsFadeToSilenceAndStayBelowTheirLowPass) {
  Recipe kick;
  kick.kind = RecipeKind::Kick;
  kick.length = 0.25;
  Recipe hat;
  hat.kind = RecipeKind::Noise;
  hat.bandHz = 2000;
  hat.lowpassHz = 2200;
  hat.decay = 0.02;
  hat.length = 0.06;
  // Copied from kick, so it keeps RecipeKind::Kick and takes the click check below too.
  Recipe crash = kick;
  crash.crash = 1.5;
  crash.length = 0.8;
  crash.lowpassHz = 2200;
  Recipe snare = hat;
  snare.bandHz = 1400;
  snare.bodyHz = 180;
  snare.bodyLevel = 0.5;
  snare.length = 0.15;
  for (const Recipe& r : {kick, crash, hat, snare}) {
    const Synthesised s = Synthesise(r);
    EXPECT_EQ(s.loopLength, 0u);
    EXPECT_EQ(s.data.size() % 2, 0u);
    // Two samples of tolerance leave room for rounding the length to an even number.
    EXPECT_NEAR(static_cast<double>(s.data.size()), r.length * NoteRate(r.note), 2.0);
    if (r.kind == RecipeKind::Kick) {
      EXPECT_LE(std::abs(s.data.front()), 8);  // no click
    }
    EXPECT_LE(std::abs(s.data.back()), 2);
    // 800 Hz above the 2200 Hz low-pass that three of these drums use, since a filter's slope
    // still lets some energy past its corner.
    EXPECT_LT(EnergyAbove(s.data, 0, s.data.size(), NoteRate(r.note), 3000.0), 0.05);
  }
}

TEST(Synth, SameRecipeSameBytesAndSeedsDiffer) {
  Recipe hat;
  hat.kind = RecipeKind::Noise;
  hat.length = 0.05;
  const Synthesised a = Synthesise(hat);
  // Noise has to depend on the recipe alone: the zepsnd test rebuilds the module and compares it
  // byte for byte.
  EXPECT_EQ(a.data, Synthesise(hat).data);
  hat.seed = 2;
  EXPECT_NE(a.data, Synthesise(hat).data);
  const Recipe tone = Tone(Wave::Pulse, 32, 8);
  EXPECT_EQ(Synthesise(tone).data, Synthesise(tone).data);
}

TEST(Synth, RejectsRecipesOutOfRange) {
  struct Case {
    const char* what;
    void (*spoil)(Recipe&);
  };
  const Case cases[] = {
      {"gain 0", [](Recipe& r) { r.gain = 0.0; }},
      {"gain above 1", [](Recipe& r) { r.gain = 1.5; }},
      {"tiny cycle", [](Recipe& r) { r.cycle = 4; }},
      {"odd cycle", [](Recipe& r) { r.cycle = 33; }},
      {"detune as wide as the loop", [](Recipe& r) { r.detune = r.loopCycles; }},
      {"too long", [](Recipe& r) { r.decay = 100.0; }},
      {"noise band above Nyquist", [](Recipe& r) { r.kind = RecipeKind::Noise; r.bandHz = 9000.0; }},
      {"drum without length", [](Recipe& r) { r.kind = RecipeKind::Kick; r.length = 0.0; }},
  };
  for (const Case& c : cases) {
    // A fresh recipe for each case, so that one case's bad value cannot cause the next one's
    // throw.
    Recipe r;
    r.name = c.what;
    c.spoil(r);
    EXPECT_THROW(Synthesise(r), std::invalid_argument) << c.what;
  }
}

}  // namespace
}  // namespace td::music
