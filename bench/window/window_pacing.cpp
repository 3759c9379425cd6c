// Measures the window's frame pacing with the real effects driving the
// emulated VGA: how far each frame's present lies from its deadline, how
// many frames a given time holds, and how much CPU the run took.
//
//   window_pacing [--seconds S] [--effect title|scroller] [--work-ms W]
//
// --work-ms adds W ms of extra work to every frame (a slow machine), to see
// the schedule re-anchor instead of rushing.
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "../scroller_run.h"
#include "bench_support.h"
#include "display/display_ops.h"
#include "effects/pulse.h"
#include "effects/scroller.h"
#include "effects/title_screen.h"
#include "machine/machine.h"
#include "host/window/sdl_video.h"

namespace {

using td::bench::NullConsole;
using td::bench::Percentile;
using td::window::MonoNs;

// Ends the effect once the run's time is up.
struct TimeUp final : td::BreakFlag {
  bool raised() const override { return td::window::MonotonicNow() >= end; }
  MonoNs end = 0;
};

struct Recorder final : td::window::PresentObserver {
  // The program's thread.
  std::vector<MonoNs> starts;  // woke: the next frame begins
  std::vector<double> wakeUs;  // woke - deadline, frames on schedule
  int reanchors = 0;
  std::vector<std::uint64_t> changed;  // the frames with changed rows handed over
  double workMs = 0;
  // The window's thread; read after the window has closed.
  std::vector<MonoNs> presented;
  std::vector<std::uint64_t> drawn;  // the frames presented, by number

  void frameTimed(const td::window::FrameTiming& t) override {
    starts.push_back(t.woke);
    if (!t.reanchored) wakeUs.push_back(static_cast<double>(t.woke - t.deadline) / 1000.0);
    reanchors += t.reanchored ? 1 : 0;
    if (t.changed) changed.push_back(t.number);
    if (workMs > 0) {
      // A slow machine: the frame's work takes this long (spent, not slept).
      const MonoNs until = t.woke + static_cast<MonoNs>(workMs * 1e6);
      while (td::window::MonotonicNow() < until) {
      }
    }
  }
  void framePresented(const td::Frame& shown, MonoNs at) override {
    presented.push_back(at);
    drawn.push_back(shown.number);
  }
};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10;
  std::string effect = "title";
  Recorder rec;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--effect") == 0) effect = argv[i + 1];
    if (std::strcmp(argv[i], "--work-ms") == 0) rec.workMs = std::atof(argv[i + 1]);
  }

  td::Machine machine;
  NullConsole console;
  td::window::SdlVideo video(machine, console);
  video.setPresentObserver(&rec);
  TimeUp timeUp;
  video.setBreakFlag(timeUp);
  if (td::HostResult e = video.setVideoMode(0x13)) {
    std::fprintf(stderr, "window_pacing: %s\n", e->message.c_str());
    return 1;
  }
  td::UploadBasePalette(machine);
  const double cpuBefore = CpuSeconds();
  timeUp.end = td::window::MonotonicNow() + static_cast<MonoNs>((seconds + 0.5) * 1e9);
  td::PulseState pulse;
  if (effect == "scroller") {
    pulse.GreenPhase = pulse.RedPhase = std::numbers::pi / 2;
    td::UpdatePulseColour(pulse);
    td::ScrollerState scroller;
    td::bench::NoonClock clock;
    td::RunScroller(td::EffectsOn(machine), scroller, pulse, clock);
  } else {
    td::ShowTitleScreen(td::EffectsOn(machine), pulse);
  }
  const double cpu = CpuSeconds() - cpuBefore;
  video.setVideoMode(3);

  // Frame starts (the program going on after the sleep) within the first
  // `seconds` after the first one.
  const MonoNs first = rec.starts.front();
  const auto inWindow = std::count_if(rec.starts.begin(), rec.starts.end(), [&](MonoNs t) {
    return t - first < static_cast<MonoNs>(seconds * 1e9);
  });
  auto intervalsMs = [](const std::vector<MonoNs>& t) {
    std::vector<double> v;
    for (std::size_t i = 1; i < t.size(); ++i) v.push_back(static_cast<double>(t[i] - t[i - 1]) / 1e6);
    return v;
  };
  const std::vector<double> startIv = intervalsMs(rec.starts);
  const std::vector<double> presentIv = intervalsMs(rec.presented);
  std::printf("effect %s, %.0f s, extra work %.1f ms/frame, %zu frames\n", effect.c_str(),
              seconds, rec.workMs, rec.starts.size());
  std::printf("frame starts in %.0f s: %ld (70.086 Hz gives %.1f)\n", seconds,
              static_cast<long>(inWindow), seconds * 25175000.0 / 359200.0);
  std::printf("frame start - deadline (us): median %.0f, p99 %.0f, p99.9 %.0f, max %.0f\n",
              Percentile(rec.wakeUs, 0.5), Percentile(rec.wakeUs, 0.99),
              Percentile(rec.wakeUs, 0.999), Percentile(rec.wakeUs, 1.0));
  std::printf("frame start interval (ms): min %.3f, median %.3f, max %.3f\n",
              Percentile(startIv, 0), Percentile(startIv, 0.5), Percentile(startIv, 1.0));
  std::printf("present interval (ms): min %.3f, median %.3f, max %.3f\n",
              Percentile(presentIv, 0), Percentile(presentIv, 0.5), Percentile(presentIv, 1.0));
  // The changed frames the window never drew: it skips to the newest one
  // when drawing falls behind. The last one is handed over as the effect
  // ends, and the window closes before it shows it.
  std::vector<std::uint64_t> skipped;
  std::set_difference(rec.changed.begin(), rec.changed.end(), rec.drawn.begin(), rec.drawn.end(),
                      std::back_inserter(skipped));
  const bool lastClosed = !skipped.empty() && skipped.back() == rec.changed.back();
  std::printf("frames with changed rows: %zu of %zu (the others woke nothing); drawn by the "
              "window: %zu (more: pixels lost); changed frames not drawn: %zu (drawing fell "
              "behind)%s\n",
              rec.changed.size(), rec.starts.size(), rec.presented.size(),
              skipped.size() - (lastClosed ? 1 : 0),
              lastClosed ? ", and the last, handed over as the window closed" : "");
  std::printf("re-anchored: %d; CPU %.2f s in %.0f s (%.0f%% of one core)\n", rec.reanchors, cpu,
              seconds, 100.0 * cpu / seconds);
  return 0;
}
