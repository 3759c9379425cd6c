// The floor under the window's pacing figures: a bare loop that sleeps to
// absolute 70.086 Hz deadlines on the monotonic clock, as the frame pacer
// does, with no window, no emulation and no drawing. What this loop shows
// as lateness belongs to the machine (its timer and scheduler), not to us.
// Also what one timed wake-up costs a thread here, as run time (the
// thread's own /proc schedstat, as bench/window/window_cpu.sh counts it):
// the floor under a program that only wakes, such as the text screen's
// two threads at each cursor blink (every 8 frames).
//
//   sleep_baseline [SECONDS] [FRAMES]   (default 60, 1: a sleep every FRAMES frames)
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
long long Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}
// This thread's run time so far, in nanoseconds (0 when unknown).
long long RunNs() {
  std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
  if (f == nullptr) return 0;
  long long ns = 0;
  if (std::fscanf(f, "%lld", &ns) != 1) ns = 0;
  std::fclose(f);
  return ns;
}
}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const int every = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  const double periodNs = 359200.0 / 25175000.0 * 1e9 * every;  // 14.268 ms a frame
  const int frames = static_cast<int>(seconds * 1e9 / periodNs);
  std::vector<long long> late;
  late.reserve(static_cast<std::size_t>(frames));
  const long long base = Now();
  const long long ranBefore = RunNs();
  for (int i = 1; i <= frames; ++i) {
    const long long deadline = base + static_cast<long long>(i * periodNs);
    const timespec at{static_cast<time_t>(deadline / 1'000'000'000LL),
                      static_cast<long>(deadline % 1'000'000'000LL)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    late.push_back(Now() - deadline);
  }
  const long long ran = RunNs() - ranBefore;
  const double elapsedNs = static_cast<double>(Now() - base);
  std::sort(late.begin(), late.end());
  auto at = [&](double q) {
    return late[static_cast<std::size_t>(q * static_cast<double>(late.size() - 1))] / 1000;
  };
  std::printf("%d sleeps to 70.086 Hz deadlines, one every %d frames: wake-up - deadline (us): median "
              "%lld, p99 %lld, p99.9 %lld, max %lld\n",
              frames, every, at(0.5), at(0.99), at(0.999), late.back() / 1000);
  std::printf("run time %.1f us a wake-up, %.3f %% of a core\n", static_cast<double>(ran) / frames / 1000,
              100.0 * static_cast<double>(ran) / elapsedNs);
  return 0;
}
