// The floor under the window's pacing figures: a bare loop that sleeps to
// absolute 70.086 Hz deadlines on the monotonic clock, as the frame pacer
// does, with no window, no emulation and no drawing. What this loop shows
// as lateness belongs to the machine (its timer and scheduler), not to us.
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
}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const double periodNs = 359200.0 / 25175000.0 * 1e9;  // 14.268 ms
  const int frames = static_cast<int>(seconds * 1e9 / periodNs);
  std::vector<long long> late;
  late.reserve(static_cast<std::size_t>(frames));
  const long long base = Now();
  for (int i = 1; i <= frames; ++i) {
    const long long deadline = base + static_cast<long long>(i * periodNs);
    const timespec at{static_cast<time_t>(deadline / 1'000'000'000LL),
                      static_cast<long>(deadline % 1'000'000'000LL)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    late.push_back(Now() - deadline);
  }
  std::sort(late.begin(), late.end());
  auto at = [&](double q) {
    return late[static_cast<std::size_t>(q * static_cast<double>(late.size() - 1))] / 1000;
  };
  std::printf("%d sleeps to 70.086 Hz deadlines: wake-up - deadline (us): median %lld, p99 %lld, "
              "p99.9 %lld, max %lld\n",
              frames, at(0.5), at(0.99), at(0.999), late.back() / 1000);
  return 0;
}
