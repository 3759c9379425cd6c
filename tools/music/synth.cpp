/*
 * Renders a Recipe into 8-bit sample data. Synthesise checks the gain and picks one of three
 * renderers by kind; each takes its sample rate from the recipe's note, fills a buffer of doubles
 * and lets ToEightBit scale it to the wanted peak. Tones are summed harmonic by harmonic and end
 * in a seamless loop, while kick and noise play once and share DrumLength and FilteredNoise. No
 * state survives a call, and the noise follows from the seed alone.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "mod_file.h"

namespace td::music {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kPalClock = 3546895.0;  // Amiga PAL clock / 2

// Harmonic weight: a smooth sixth-order roll-off at `limit`, cut at 1.5x.
double HarmonicWeight(double freq, double limit) {
  // At the limit the weight is 1 / (1 + 1) = 0.5, and just below the cut it is 1 / (1 + 11.39) =
  // 0.08. The hard zero is what ends the loop over harmonics in WaveValue.
  if (freq >= 1.5 * limit) return 0.0;
  const double r = freq / limit;
  return 1.0 / (1.0 + r * r * r * r * r * r);
}

// One period of the wave at phase `theta` (radians), from its first
// harmonics; `fundamental` is the pitch in Hz, harmonics fade at `limit`.
double WaveValue(Wave wave, double theta, double width, double fundamental, double limit) {
  double sum = 0.0;
  for (int n = 1;; ++n) {
    const double w = HarmonicWeight(n * fundamental, limit);
    if (w == 0.0) break;
    const double dn = n;
    switch (wave) {
      case Wave::Sine:
        // Returned without the weight: a sine keeps its full level until its fundamental reaches
        // the cut, then falls silent.
        return std::sin(theta);
      case Wave::Triangle:
        if (n % 2 == 1) sum += w * ((n / 2) % 2 == 0 ? 1.0 : -1.0) * std::sin(dn * theta) / (dn * dn);
        break;
      case Wave::Saw:
        sum += w * std::sin(dn * theta) / dn;
        break;
      case Wave::Pulse:
        // Difference of two saws offset by the width.
        sum += w * (std::sin(dn * theta) - std::sin(dn * (theta - 2.0 * kPi * width))) / dn;
        break;
    }
  }
  return sum;
}

// Scales to the recipe's peak and converts to 8-bit; pads to even length.
std::vector<std::int8_t> ToEightBit(const std::vector<double>& signal, double gain) {
  double peak = 0.0;
  for (double v : signal) peak = std::max(peak, std::abs(v));
  // A silent signal has no peak to divide by and stays silent. With gain 0.9 the loudest point
  // becomes 0.9 * 127 = 114.3, rounded to 114.
  const double scale = peak > 0.0 ? gain * 127.0 / peak : 0.0;
  std::vector<std::int8_t> out;
  out.reserve(signal.size() + 1);
  for (double v : signal) {
    const double q = std::clamp(std::round(v * scale), -127.0, 127.0);
    out.push_back(static_cast<std::int8_t>(q));
  }
  if (out.size() % 2 != 0) out.push_back(0);
  return out;
}

Synthesised SynthesiseTone(const Recipe& r) {
  // An even cycle makes the loop length even whatever loopCycles is. detune must stay below
  // loopCycles so that the lower oscillator keeps at least one period per loop.
  if (r.cycle < 8 || r.cycle > 512 || r.loopCycles < 1 || r.detune < 0 ||
      r.detune >= r.loopCycles || r.cycle % 2 != 0)
    throw std::invalid_argument(r.name + ": tone period or loop out of range");
  const double rate = NoteRate(r.note);
  const double fundamental = rate / r.cycle;
  // The same cycle played at the top note. If that is an octave above the base note, it is twice
  // the fundamental, and a limitHz of 2400 becomes 1200 at the base pitch.
  const double topFundamental = NoteRate(r.top) / r.cycle;
  // Harmonic limit expressed at the base pitch: what sits at limitHz when
  // played at `top` sits at limitHz * base/top here.
  const double limitAtBase = r.limitHz * fundamental / topFundamental;

  const std::size_t loopLen = static_cast<std::size_t>(r.cycle) * static_cast<std::size_t>(r.loopCycles);
  // The head lasts until the envelope and the brightness have settled.
  const double settle = r.attack + 5.0 * std::max(r.decay, r.brightTime);
  // Five time constants leave e^-5, about 0.7 %, of the change to go. With the default times the
  // head lasts 0.002 + 5 * 0.2 = 1.002 seconds.
  std::size_t head = static_cast<std::size_t>(std::ceil(settle * rate));
  head = (head + 1) & ~static_cast<std::size_t>(1);
  const std::size_t total = head + loopLen;
  if (total > kMaxSampleBytes) throw std::invalid_argument(r.name + ": tone too long");

  std::vector<double> signal(total);
  for (std::size_t i = 0; i < total; ++i) {
    const std::size_t tEnv = std::min(i, head);  // the loop holds the settled state
    const double t = static_cast<double>(tEnv) / rate;
    double amp;
    // With an attack of 0 this is false from the first point on, so the division never meets a
    // zero.
    if (t < r.attack) {
      amp = t / r.attack;
    } else {
      amp = r.sustain + (1.0 - r.sustain) * std::exp(-(t - r.attack) / r.decay);
    }
    double bright = r.brightEnd + (r.bright - r.brightEnd) * std::exp(-t / r.brightTime);
    // The loop takes the exact end values, since a remaining slope would jump back at each repeat.
    if (i >= head) {
      amp = r.sustain;
      bright = r.brightEnd;
    }
    const double limit = limitAtBase * bright;
    // Position inside the loop period, so the loop repeats exactly.
    const double pos = static_cast<double>(i % loopLen) / static_cast<double>(loopLen);
    // One full swing per loop, so the width is back where it began when the loop repeats.
    const double lfo = std::sin(2.0 * kPi * pos);
    // The clamp keeps the pulse from vanishing: at width 0 or 1 its two saws cancel out.
    const double width = std::clamp(r.width + r.pwm * lfo, 0.05, 0.95);
    double v;
    if (r.detune == 0) {
      v = WaveValue(r.wave, 2.0 * kPi * pos * r.loopCycles, width, fundamental, limit);
    } else {
      // Both oscillators fit whole periods into the loop: loopCycles 8 and detune 1 give 7 and 9,
      // which beat against each other yet meet again at the loop point.
      const double lo = r.loopCycles - r.detune, hi = r.loopCycles + r.detune;
      v = WaveValue(r.wave, 2.0 * kPi * pos * lo, width, fundamental, limit) +
          WaveValue(r.wave, 2.0 * kPi * pos * hi, width, fundamental, limit);
    }
    signal[i] = amp * v;
  }
  Synthesised out;
  out.data = ToEightBit(signal, r.gain);
  out.loopStart = head;
  out.loopLength = loopLen;
  return out;
}

// Deterministic white noise in -1..1.
class Noise {
 public:
  // The shift and xor steps turn zero into zero, so a zero state would never leave it.
  explicit Noise(std::uint32_t seed) : state_(seed != 0 ? seed : 1) {}
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  std::uint32_t state_;
};

// Direct-form biquad (RBJ cookbook coefficients).
class Biquad {
 public:
  static Biquad LowPass(double freq, double q, double rate) {
    const double w = 2.0 * kPi * freq / rate, a = std::sin(w) / (2.0 * q), c = std::cos(w);
    return Biquad((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + a, -2 * c, 1 - a);
  }
  static Biquad BandPass(double freq, double q, double rate) {
    const double w = 2.0 * kPi * freq / rate, a = std::sin(w) / (2.0 * q), c = std::cos(w);
    return Biquad(a, 0, -a, 1 + a, -2 * c, 1 - a);
  }
  double Run(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
      : b0_(b0 / a0), b1_(b1 / a0), b2_(b2 / a0), a1_(a1 / a0), a2_(a2 / a0) {}
  double b0_, b1_, b2_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

std::size_t DrumLength(const Recipe& r, double rate) {
  if (r.length <= 0.0 || r.length * rate > kMaxSampleBytes)
    throw std::invalid_argument(r.name + ": length out of range");
  return static_cast<std::size_t>(r.length * rate);
}

// Band-passed, fourth-order low-passed noise: the drums' noise source.
class FilteredNoise {
 public:
  // The Q values 0.5412 and 1.3066 are those of a fourth-order Butterworth, so the two low-pass
  // stages together have no hump at the cutoff.
  FilteredNoise(const Recipe& r, double rate)
      : noise_(r.seed),
        band_(Biquad::BandPass(r.bandHz, r.bandQ, rate)),
        low1_(Biquad::LowPass(r.lowpassHz, 0.5412, rate)),
        low2_(Biquad::LowPass(r.lowpassHz, 1.3066, rate)) {
    // Half the rate is the highest frequency the samples can hold. The filters are already built
    // at this point, but none has run yet.
    if (r.bandHz <= 0.0 || r.bandHz >= rate / 2 || r.lowpassHz <= 0.0 || r.lowpassHz >= rate / 2)
      throw std::invalid_argument(r.name + ": filter frequency out of range");
  }
  // The filters remember earlier points, so this must be called once per output point and in
  // order.
  double Next() { return low2_.Run(low1_.Run(band_.Run(noise_.Next()))); }

 private:
  Noise noise_;
  Biquad band_, low1_, low2_;
};

Synthesised SynthesiseKick(const Recipe& r) {
  const double rate = NoteRate(r.note);
  const std::size_t n = DrumLength(r, rate);
  FilteredNoise crash(r, rate);
  std::vector<double> signal(n);
  double phase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double freq = r.endHz + (r.startHz - r.endHz) * std::exp(-t / r.sweep);
    // The phase is summed step by step because the pitch moves; sin(2 pi freq t) with a changing
    // freq would sweep through other pitches.
    phase += 2.0 * kPi * freq / rate;
    // Decay to silence exactly at the end, so nothing clicks.
    const double fade = 1.0 - t / r.length;
    const double attack = std::min(1.0, t / 0.0015);
    // tanh flattens the sine's tops as drive grows; the final level is set by ToEightBit, not
    // here.
    double v = std::tanh(r.drive * std::sin(phase)) * std::exp(-t / r.decay) * attack;
    if (r.crash > 0.0) v += r.crash * crash.Next() * std::exp(-t / r.crashDecay) * attack;
    signal[i] = v * fade;
  }
  return Synthesised{ToEightBit(signal, r.gain), 0, 0};
}

Synthesised SynthesiseNoise(const Recipe& r) {
  const double rate = NoteRate(r.note);
  const std::size_t n = DrumLength(r, rate);
  FilteredNoise noise(r, rate);
  std::vector<double> signal(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double fade = 1.0 - t / r.length;
    double v = noise.Next() * std::exp(-t / r.decay);
    if (r.bodyHz > 0.0) {
      // The body's pitch is fixed, so its phase can come straight from t, unlike the kick's.
      v += r.bodyLevel * std::sin(2.0 * kPi * r.bodyHz * t) * std::exp(-t / r.bodyDecay);
    }
    signal[i] = v * fade;
  }
  return Synthesised{ToEightBit(signal, r.gain), 0, 0};
}

}  // namespace

double NoteRate(int note) { return kPalClock / NotePeriod(note); }

Synthesised Synthesise(const Recipe& recipe) {
  if (recipe.gain <= 0.0 || recipe.gain > 1.0) throw std::invalid_argument(recipe.name + ": gain out of range");
  switch (recipe.kind) {
    case RecipeKind::Tone:
      return SynthesiseTone(recipe);
    case RecipeKind::Kick:
      return SynthesiseKick(recipe);
    case RecipeKind::Noise:
      return SynthesiseNoise(recipe);
  }
  throw std::invalid_argument("unknown recipe kind");
}

}  // namespace td::music
