// The program's start as a user sees it, on the monotonic clock: from the
// top of main to the first frame on screen, from the end of the dialogue
// (the mix rate entered) to the first frame, and from PlayerPlayFile to
// the first samples mixed and handed to the audio device. The program's
// own parts (main sequence, libxmp, SDL audio, the window), with the
// dialogue's answers scripted ('h', 11000); each run ends once a frame has
// been on screen for 0.1 s.
//
//   window_startup [RUNS]      (on $DISPLAY; SDL_AUDIODRIVER=dummy without a sound server)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "../scroller_run.h"
#include "app/main_sequence.h"
#include "player/module_player.h"
#include "host/sdl_audio.h"
#include "host/window/sdl_video.h"

namespace {

using td::window::MonoNs;
using td::window::MonotonicNow;

class ScriptedConsole final : public td::Console {
 public:
  void write(std::string_view) override {}
  td::HostResult readKey(char& key) override {
    key = 'h';
    return std::nullopt;
  }
  td::HostResult readLine(std::string& line) override {
    line = "11000";
    dialogueEnd = MonotonicNow();
    return std::nullopt;
  }
  void flushInput() override {}
  void clearScreen() override {}
  MonoNs dialogueEnd = 0;
};

// The program's player, with PlayerPlayFile timed.
class TimedPlayer final : public td::Player {
 public:
  explicit TimedPlayer(td::Player& inner) : inner_(inner) {}
  void PlayerInit() override { inner_.PlayerInit(); }
  td::HostResult PlayerSelectDevice(std::uint16_t& device) override {
    return inner_.PlayerSelectDevice(device);
  }
  void PlayerSetVolumes(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) override {
    inner_.PlayerSetVolumes(a, b, c, d);
  }
  void PlayerPlayFile(std::int16_t& status, std::uint16_t device, std::uint16_t mixRate,
                      std::uint8_t skip, std::uint8_t repeat, const std::string& file) override {
    called = MonotonicNow();
    inner_.PlayerPlayFile(status, device, mixRate, skip, repeat, file);
    returned = MonotonicNow();
  }
  void PlayerStop() override { inner_.PlayerStop(); }
  MonoNs called = 0, returned = 0;

 private:
  td::Player& inner_;
};

// The window, with the switch to mode 13h timed.
class TimedVideo final : public td::VideoBios {
 public:
  explicit TimedVideo(td::VideoBios& inner) : inner_(inner) {}
  td::HostResult setVideoMode(std::uint8_t mode) override {
    const MonoNs at = MonotonicNow();
    td::HostResult result = inner_.setVideoMode(mode);
    if (mode == 0x13) called = at, returned = MonotonicNow();
    return result;
  }
  MonoNs called = 0, returned = 0;

 private:
  td::VideoBios& inner_;
};

// The first frame drawn in the window; the run ends 0.1 s after it.
struct FirstFrame final : td::window::PresentObserver, td::BreakFlag {
  void frameTimed(const td::window::FrameTiming&) override {}
  void framePresented(const td::Frame&, MonoNs at) override {
    MonoNs none = 0;
    shown.compare_exchange_strong(none, at);
  }
  bool raised() const override {
    const MonoNs at = shown.load();
    return at != 0 && MonotonicNow() > at + 100'000'000;
  }
  std::atomic<MonoNs> shown{0};
};

double Ms(MonoNs from, MonoNs to) { return static_cast<double>(to - from) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 1;
  for (int run = 0; run < runs; ++run) {
    const MonoNs start = MonotonicNow();
    ScriptedConsole console;
    td::Machine machine;
    td::bench::NoonClock clock;
    td::SdlAudioOutput audio;
    // The audio thread pushes each block into the tap right after mixing
    // it, in the callback that hands it to the device.
    audio.tap().start();
    std::atomic<MonoNs> firstSamples{0};
    std::atomic<bool> done{false};
    std::thread watch([&] {
      std::vector<std::int16_t> samples;
      while (!done && firstSamples == 0) {
        audio.tap().take(samples);
        if (!samples.empty()) firstSamples = MonotonicNow();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    });
    td::ModulePlayer modulePlayer(machine, console, audio);
    TimedPlayer player(modulePlayer);
    FirstFrame first;
    td::window::SdlVideo video(machine, console);
    video.setPresentObserver(&first);
    video.setBreakFlag(first);
    TimedVideo timedVideo(video);
    td::Platform platform{console, timedVideo, player, std::cerr, first};
    td::PulseState pulse;
    td::ScrollerState scroller;
    td::ProgramVariables vars;
    const int code = td::RunMainSequence(platform, machine, clock, pulse, scroller, vars);
    done = true;
    watch.join();
    const MonoNs shown = first.shown.load();
    std::printf(
        "run %d (exit %d): main to first frame %.1f ms; dialogue end to first frame %.1f ms, "
        "PlayerPlayFile %.1f ms of it, the window opening %.1f ms; PlayerPlayFile to the first "
        "samples to the device %.1f ms (polled every 0.1 ms); device at %d Hz\n",
        run, code, Ms(start, shown), Ms(console.dialogueEnd, shown), Ms(player.called, player.returned),
        Ms(timedVideo.called, timedVideo.returned),
        firstSamples != 0 ? Ms(player.called, firstSamples) : -1.0, audio.deviceRate());
  }
  return 0;
}
