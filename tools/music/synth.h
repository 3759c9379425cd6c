// Synthesises the module's instruments from recipes.
//
// Every instrument is made by our own code: tones are summed from their
// harmonics (so they carry nothing above the limit the recipe sets), drums
// come from swept sines and filtered noise. Output is 8-bit signed, meant
// to be played at the Amiga rate of the recipe's note.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace td::music {

enum class RecipeKind { Tone, Kick, Noise };
enum class Wave { Sine, Triangle, Saw, Pulse };

// Every field has a default; which fields count depends on the kind. The
// song text names them in snake case (loopCycles as loopCycles=).
struct Recipe {
  RecipeKind kind = RecipeKind::Tone;
  std::string name;
  int volume = 64;      // default volume in the sample header, 0..64
  double gain = 0.9;    // peak level as a share of full scale (127)
  int note = 13;        // tracker note (1..36) at which it sounds as designed; C-2

  // Tone: one period of `cycle` sample points at the base pitch, looped
  // over `loopCycles` periods once the envelope has settled.
  Wave wave = Wave::Saw;
  int cycle = 64;             // sample points per period, 8..512
  int loopCycles = 1;        // periods in the loop (detune and PWM repeat in it)
  int detune = 0;             // second oscillator: loopCycles +/- detune periods per loop
  double width = 0.5;         // pulse width, 0..1
  double pwm = 0.0;           // pulse width swing, +/- around width
  int top = 36;               // highest note it plays: harmonics are limited for it
  double limitHz = 2400.0;   // harmonics fade out above this at `top`
  double attack = 0.002;      // seconds
  double decay = 0.2;         // seconds (time constant towards sustain)
  double sustain = 0.5;       // level of the looped part, 0..1
  double bright = 1.0;        // share of the harmonic limit at the start
  double brightEnd = 1.0;    // share of the harmonic limit in the loop
  double brightTime = 0.1;   // seconds (time constant of the change)

  // Kick: sine swept from startHz to endHz.
  double startHz = 150.0;
  double endHz = 45.0;
  double sweep = 0.03;        // seconds (time constant of the sweep)
  double drive = 1.0;         // soft-clip drive, 1 = none
  double crash = 0.0;         // level of a noise tail (a cymbal on the kick), 0 = none
  double crashDecay = 0.3;   // seconds; the tail uses the noise filter fields

  // Noise: filtered noise with an optional sine body. Also the kick's crash.
  double bandHz = 1500.0;    // centre of the noise band
  double bandQ = 0.8;
  double lowpassHz = 2400.0; // fourth-order low-pass on the noise
  double bodyHz = 0.0;       // 0 = no body
  double bodyLevel = 0.0;
  double bodyDecay = 0.05;
  std::uint32_t seed = 1;

  double length = 0.3;        // seconds (kick and noise; tone head is derived)
};

// A synthesised instrument: sample points and the loop (length 0 = none),
// both in sample points and even.
struct Synthesised {
  std::vector<std::int8_t> data;
  std::size_t loopStart = 0;
  std::size_t loopLength = 0;
};

// Amiga playback rate (Hz) of a sample played at tracker note 1..36.
double NoteRate(int note);

// Builds the instrument a recipe describes. The same recipe always gives
// the same bytes. Throws std::invalid_argument for a recipe out of range.
Synthesised Synthesise(const Recipe& recipe);

}  // namespace td::music
