// How fast this core runs just after a frame's sleep. The window's thread
// sleeps a frame period and then does under a millisecond of work; on a
// host that lowers an idle core's clock (a virtual machine's host, a power
// governor), all of that work runs at the lower clock. Stores to memory
// barely notice, arithmetic takes longer, so a figure measured back to
// back says little about the program there. This prints, for a number of
// frames, the time of a fixed chain of dependent additions in successive
// slices after each sleep, as a multiple of the same chain's time on a
// core kept busy: 1.0 means full speed, 2.0 half.
//
//   wake_clock [FRAMES] [SLICES]   (default 40 frames, 40 slices of 40,000 additions)
//
// Pin it (taskset -c N). Prints one line per frame (the slices' multiples,
// every fourth one), then per slice the median over the frames, and how
// many frames ran their first slice at more than 1.5.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "vga/timing.h"

namespace {

using Clock = std::chrono::steady_clock;

// A chain of dependent additions: its time follows the core's clock, not
// the caches or the memory.
double Chain(long steps) {
  const auto t0 = Clock::now();
  unsigned long x = 1;
  for (long i = 0; i < steps; ++i) {
    x += i;
    asm volatile("" : "+r"(x));
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  const int slices = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
  constexpr long kSteps = 40'000;
  constexpr std::chrono::nanoseconds kFramePeriod{td::vga_timing::kFramePeriodNumNs /
                                                  td::vga_timing::kFramePeriodDen};
  // The chain's time on a busy core: the fastest of many after a second
  // of spinning.
  for (const auto until = Clock::now() + std::chrono::seconds(1); Clock::now() < until;) Chain(kSteps);
  double busy = Chain(kSteps);
  for (int i = 0; i < 200; ++i) busy = std::min(busy, Chain(kSteps));
  std::printf("busy core: %.1f us a slice\n", busy);
  std::vector<std::vector<double>> bySlice(static_cast<std::size_t>(slices));
  int slowStarts = 0;
  for (int f = 0; f < frames; ++f) {
    std::this_thread::sleep_for(kFramePeriod);
    std::vector<double> times(static_cast<std::size_t>(slices));
    for (double& t : times) t = Chain(kSteps);
    std::printf("frame %2d:", f + 1);
    for (int s = 0; s < slices; ++s) {
      const double multiple = times[static_cast<std::size_t>(s)] / busy;
      bySlice[static_cast<std::size_t>(s)].push_back(multiple);
      if (s % 4 == 0) std::printf(" %.2f", multiple);
    }
    std::printf("\n");
    slowStarts += times[0] / busy > 1.5;
  }
  std::printf("median by slice (about %.0f us each):", busy);
  for (const auto& v : bySlice) std::printf(" %.2f", Median(v));
  std::printf("\nfirst slice slower than 1.5 times the busy core's: %d of %d frames\n", slowStarts, frames);
  return 0;
}
