#include "host/sdl_audio.h"

#include <SDL.h>

#include <optional>
#include <vector>

#include "host/zero_order_hold.h"

namespace td {

namespace {
// 256 frames at 48 kHz: 5.3 ms per buffer.
constexpr int kPreferredRate = 48000;
constexpr Uint16 kPreferredFrames = 256;

// What the program asks SDL for, in the probe and in the opening: mono
// 16-bit at the preferred rate and buffer size (the opening then lets the
// device change the rate and the channels).
SDL_AudioSpec RequestedSpec() {
  SDL_AudioSpec want{};
  want.freq = kPreferredRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kPreferredFrames;
  return want;
}
}  // namespace

// Touched only by the audio thread while the device runs.
// Set up between opening the device (paused) and starting it.
struct SdlAudioOutput::Stream {
  Stream(ModuleMixer& m, SampleTap& t) : mixer(m), tap(t) {}
  ModuleMixer& mixer;
  SampleTap& tap;
  std::optional<ZeroOrderHold> hold;
  int channels = 1;
  std::vector<std::int16_t> mono;
};

SdlAudioOutput::SdlAudioOutput() = default;

SdlAudioOutput::~SdlAudioOutput() {
  stop();
  if (initialised_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // The window closes before the music stops, so audio is usually SDL's
    // last user and shuts it down.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }
}

bool SdlAudioOutput::initialise() {
  if (initialised_) return true;
  if (initFailed_) return false;
  // The terminal layer owns SIGINT and SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  initialised_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  initFailed_ = !initialised_;
  return initialised_;
}

bool SdlAudioOutput::present() {
  if (!initialise()) return false;
  const int devices = SDL_GetNumAudioDevices(0);
  if (devices > 0) return true;
  if (devices == 0) return false;
  // The driver cannot list its devices: see whether the default one opens.
  SDL_AudioSpec want = RequestedSpec();
  const SDL_AudioDeviceID probe = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (probe == 0) return false;
  SDL_CloseAudioDevice(probe);
  return true;
}

bool SdlAudioOutput::start(ModuleMixer& mixer) {
  stop();
  if (!initialise()) return false;
  SDL_AudioSpec want = RequestedSpec();
  want.callback = &SdlAudioOutput::Callback;
  auto stream = std::make_unique<Stream>(mixer, tap_);
  want.userdata = stream.get();
  SDL_AudioSpec have{};
  // Rate and channels as the device likes them, so SDL converts nothing
  // (its converter would add latency); the format stays 16-bit.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device_ == 0) return false;
  stream->hold.emplace(mixer.mixRate(), have.freq);
  stream->channels = have.channels;
  stream->mono.resize(have.samples);
  deviceRate_ = have.freq;
  stream_ = std::move(stream);
  tap_.setMixRate(mixer.mixRate());
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudioOutput::stop() {
  // Closing waits for the callback in progress; the mixer is free after.
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  stream_.reset();
  tap_.setMixRate(0);
}

void SdlAudioOutput::Callback(void* user, std::uint8_t* bytes, int length) {
  auto& s = *static_cast<Stream*>(user);
  auto* out = reinterpret_cast<std::int16_t*>(bytes);
  const std::size_t frames = static_cast<std::size_t>(length) / sizeof(std::int16_t) /
                             static_cast<std::size_t>(s.channels);
  if (s.mono.size() < frames) {
    // Not expected (SDL keeps its buffer size); silence rather than allocate here.
    SDL_memset(bytes, 0, static_cast<std::size_t>(length));
    return;
  }
  s.hold->convert(s.mono.data(), frames,
                  [&s](std::int16_t* into, std::size_t n) {
                    s.mixer.mix(into, n);
                    s.tap.push(into, n);
                  });
  for (std::size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < s.channels; ++c)
      out[f * static_cast<std::size_t>(s.channels) + static_cast<std::size_t>(c)] = s.mono[f];
  }
}

}  // namespace td
