#include "host/sdl_audio.h"

#include <SDL.h>

#include <vector>

#include "player/zero_order_hold.h"

namespace td {

namespace {
// 2048 frames at 48 kHz: 42.7 ms per buffer. The audio thread wakes once
// a buffer, and most of its time is the waking: smaller buffers cost more
// (bench/window/README.md has the figures).
constexpr int kPreferredRate = 48000;
constexpr Uint16 kPreferredFrames = 2048;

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
  Stream(ModuleMixer& m, SampleTap& t, int deviceRate, int deviceChannels, std::size_t bufferFrames)
      : mixer(m),
        tap(t),
        hold(m.mixRate(), deviceRate, bufferFrames),
        channels(deviceChannels),
        frames(bufferFrames),
        mono(deviceChannels > 1 ? bufferFrames : 0) {}
  ModuleMixer& mixer;
  SampleTap& tap;
  ZeroOrderHold hold;
  int channels;
  std::size_t frames;  // the most one callback asks for
  std::vector<std::int16_t> mono;  // the held samples, for a device of several channels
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
  // The callback finds stream_, made once the device says what it takes:
  // none comes before SDL_PauseAudioDevice.
  want.userdata = this;
  SDL_AudioSpec have{};
  // Rate and channels as the device likes them, so SDL converts nothing
  // (its converter would add latency); the format stays 16-bit.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device_ == 0) return false;
  stream_ = std::make_unique<Stream>(mixer, tap_, have.freq, have.channels, have.samples);
  deviceRate_ = have.freq;
  tap_.setBlock(ZeroOrderHold::MaxPull(mixer.mixRate(), have.freq, have.samples));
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
  Stream& s = *static_cast<SdlAudioOutput*>(user)->stream_;
  auto* out = reinterpret_cast<std::int16_t*>(bytes);
  const std::size_t frames = static_cast<std::size_t>(length) / sizeof(std::int16_t) /
                             static_cast<std::size_t>(s.channels);
  if (frames > s.frames) {
    // Not expected (SDL keeps its buffer size); silence rather than allocate here.
    SDL_memset(bytes, 0, static_cast<std::size_t>(length));
    return;
  }
  // One mix a callback, of exactly the samples this buffer shows.
  const auto mix = [&s](std::int16_t* into, std::size_t n) {
    s.mixer.mix(into, n);
    s.tap.push(into, n);
  };
  if (s.channels == 1) {
    s.hold.convert(out, frames, mix);
    return;
  }
  s.hold.convert(s.mono.data(), frames, mix);
  const auto channels = static_cast<std::size_t>(s.channels);
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t c = 0; c < channels; ++c) out[f * channels + c] = s.mono[f];
  }
}

}  // namespace td
