// Measures how long a key takes from the X server to the emulated
// keyboard, on the title screen: xdotool presses and releases Space (which
// the title ignores) at random moments of the frame, and the program's
// thread notes when port 0x60 first shows each key's scan code. With
// --text, on the text screen in the window, whose console waits for a key
// and reads each Space: the window's sink sleeps across the frames there.
//
//   window_key_latency [--keys N] [--text]
//
// The latency runs from writing the command to an xdotool that reads its
// commands from a pipe (already connected: it sends the XTest request at
// once) to the end of the frame sink call that handed the key to the
// keyboard. A key is handed over when a frame begins, so the figures
// spread over about one frame period (14.3 ms).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "display/display_ops.h"
#include "effects/pulse.h"
#include "effects/title_screen.h"
#include "host/window/sdl_video.h"
#include "host/window/text_screen_console.h"
#include "machine/machine.h"

namespace {

using td::bench::NullConsole;
using td::bench::Percentile;
using td::window::MonoNs;
using td::window::MonotonicNow;

// On the program's thread: when each new scan code reached port 0x60.
struct Deliveries final : td::window::PresentObserver, td::BreakFlag {
  explicit Deliveries(const td::Keyboard& keyboard) : keyboard_(keyboard) {}
  void frameTimed(const td::window::FrameTiming& t) override {
    // Keys go to the keyboard after this call: what it shows now came
    // with the sink call before, which ended at that frame's wake-up.
    const std::uint8_t code = keyboard_.lastScanCode();
    if (code != lastCode_) {
      std::lock_guard lock(mutex);
      seen.push_back({code, lastWoke_});
      lastCode_ = code;
    }
    lastWoke_ = t.woke;
  }
  void framePresented(const td::Frame&, MonoNs) override {}
  bool raised() const override { return done; }

  struct Seen {
    std::uint8_t code;
    MonoNs at;
  };
  std::mutex mutex;
  std::vector<Seen> seen;
  std::atomic<bool> done{false};

 private:
  const td::Keyboard& keyboard_;
  std::uint8_t lastCode_ = 0;
  MonoNs lastWoke_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int keys = 100;
  bool text = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc) keys = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--text") == 0) text = true;
  }

  td::Machine machine;
  NullConsole console;
  Deliveries deliveries(machine.keyboard);
  td::window::TextScreenConsole screen(machine, deliveries);
  td::window::SdlVideo video(machine, text ? static_cast<td::Console&>(screen) : console,
                             text ? td::window::TextScreen::Window
                                  : td::window::TextScreen::Terminal);
  video.setPresentObserver(&deliveries);
  video.setBreakFlag(deliveries);
  if (td::HostResult e = video.setVideoMode(text ? 3 : 0x13)) {
    std::fprintf(stderr, "window_key_latency: %s\n", e->message.c_str());
    return 1;
  }
  if (!text) td::UploadBasePalette(machine);

  std::vector<double> pressMs, releaseMs;
  int lost = 0;
  FILE* xdotool = popen("xdotool -", "w");
  if (xdotool == nullptr) {
    std::fprintf(stderr, "window_key_latency: cannot run xdotool\n");
    return 1;
  }
  std::thread sender([&] {
    std::mt19937 random(12);
    std::uniform_int_distribution<int> pause(20'000, 50'000);  // us
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the window up and focused
    for (int k = 0; k < 2 * keys; ++k) {
      const bool press = k % 2 == 0;
      std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
      std::size_t before;
      {
        std::lock_guard lock(deliveries.mutex);
        before = deliveries.seen.size();
      }
      const MonoNs sent = MonotonicNow();
      std::fputs(press ? "keydown space\n" : "keyup space\n", xdotool);
      std::fflush(xdotool);
      const std::uint8_t want = press ? 0x39 : 0xB9;
      MonoNs at = 0;
      while (at == 0 && MonotonicNow() < sent + 500'000'000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard lock(deliveries.mutex);
        for (std::size_t i = before; i < deliveries.seen.size(); ++i) {
          if (deliveries.seen[i].code == want) at = deliveries.seen[i].at;
        }
      }
      if (at == 0) {
        ++lost;
        continue;
      }
      (press ? pressMs : releaseMs).push_back(static_cast<double>(at - sent) / 1e6);
    }
    deliveries.done = true;
  });
  if (text) {
    screen.write("Press a key: ");
    char key = 0;
    while (!screen.readKey(key)) {
    }
  } else {
    td::PulseState pulse;
    td::ShowTitleScreen(td::EffectsOn(machine), pulse);
  }
  deliveries.done = true;
  sender.join();
  pclose(xdotool);
  if (!text) video.setVideoMode(3);

  for (auto [name, v] : {std::pair{"press", &pressMs}, std::pair{"release", &releaseMs}}) {
    double sum = 0;
    for (double x : *v) sum += x;
    std::printf("%-7s %zu keys: sent to the keyboard (ms): min %.2f, median %.2f, mean "
                "%.2f, p90 %.2f, max %.2f\n",
                name, v->size(), Percentile(*v, 0), Percentile(*v, 0.5),
                v->empty() ? 0.0 : sum / static_cast<double>(v->size()), Percentile(*v, 0.9),
                Percentile(*v, 1));
  }
  if (lost > 0) std::printf("%d keys not seen within 0.5 s\n", lost);
  return 0;
}
