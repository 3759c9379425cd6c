// The window's CPU work for real scroller frames: the scroller runs on an
// emulated machine (mode 13h, the base palette) and its frames are kept;
// then each frame is scaled into a window-sized buffer in System V shared
// memory (as the window's surface is) with the window's streaming stores,
// only the output rows of the changed frame rows, as the window's thread
// does it, and timed. For the default window (1312 x 994, whole across) and fullscreen on 1920
// x 1080 (the picture 1426 x 1080 at x 247: edge steps both ways), each
// with this CPU's vectors and with the x86-64 baseline's. With `paced`,
// a sleep of one frame period before each frame, as the window's thread
// has, so that every frame starts from cold caches.
//
// Beside each size, its store floor: the same output rows of each frame
// (those whose taps reach a changed frame row) written with a constant in
// the same layout and nothing else, that is the stores no scaling can
// avoid: with the non-temporal stores the scaler uses (32 bytes where the
// CPU has AVX2, whole cache lines only, the partial lines at each end of
// a row stored the ordinary way), with them after the page prefetch the
// scaler does, and with ordinary stores. The ratio fullscreen / window of
// the scaling against that of its floor says whether fullscreen's extra
// cost is its extra pixels or the work of its edge steps.
//
//   scroller_window [FRAMES] [paced] [ROUNDS]   (default 300, 1 round; pin it with taskset)
//
// Prints what the frames change, then per round the mean and the median
// per frame and the pixels written, and the ratios.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "../scroller_run.h"
#include "shared_pixels.h"
#include "host/scale/row_values.h"
#include "host/scale/sharp_scale.h"
#include "machine/machine.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TD_FLOOR_AVX2 __attribute__((target("avx2")))
#endif

namespace {

using Clock = std::chrono::steady_clock;
using td::scale::SharpScaler;
using td::bench::SharedPixels;

struct Kept {
  std::vector<std::uint32_t> pixels;
  std::vector<std::uint8_t> changedRows;
};

class KeepingSink final : public td::FrameSink {
 public:
  KeepingSink(td::Machine& machine, std::size_t frames) : machine_(machine), frames_(frames) {}
  void frameDone(const td::Frame& frame) override {
    kept.push_back({frame.pixels, frame.changedRows});
    if (kept.size() >= frames_) machine_.requestQuit();
  }
  std::vector<Kept> kept;

 private:
  td::Machine& machine_;
  std::size_t frames_;
};

struct Result {
  double meanUs, medianUs, pixels;
};

// How the floor writes a row.
enum class FloorStores { Streaming, StreamingPrefetched, Cached };

#if defined(TD_FLOOR_AVX2)
// n pixels of `value` at `out`: the whole 64-byte lines with 32-byte
// non-temporal stores, the partial ones ordinary (as SpreadValues writes).
TD_FLOOR_AVX2 void StreamRowOf(std::uint32_t value, int n, std::uint32_t* out) {
  const td::scale::LineSplit split = td::scale::SplitIntoLines(out, n);
  for (int x = 0; x < split.head; ++x) out[x] = value;
  const __m256i v = _mm256_set1_epi32(static_cast<int>(value));
  const int end = split.head + split.body;
  for (int x = split.head; x < end; x += 8) _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x), v);
  for (int x = end; x < n; ++x) out[x] = value;
}
// The same with ordinary 32-byte stores.
TD_FLOOR_AVX2 void StoreRowOf(std::uint32_t value, int n, std::uint32_t* out) {
  const __m256i v = _mm256_set1_epi32(static_cast<int>(value));
  int x = 0;
  for (; x + 8 <= n; x += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), v);
  for (; x < n; ++x) out[x] = value;
}
#else
void StreamRowOf(std::uint32_t value, int n, std::uint32_t* out) { std::fill(out, out + n, value); }
void StoreRowOf(std::uint32_t value, int n, std::uint32_t* out) { std::fill(out, out + n, value); }
#endif

// As the scaler prefetches: each 4 KiB page of the row two further down.
void WarmRow(const std::uint32_t* row, std::size_t bytes) {
  const auto* p = reinterpret_cast<const char*>(row);
  for (std::size_t b = 0; b < bytes; b += 4096) __builtin_prefetch(p + b, 0, 0);
  __builtin_prefetch(p + bytes - 1, 0, 0);
}

Result Summarise(std::vector<double> us, double pixels) {
  double sum = 0;
  for (double u : us) sum += u;
  const double mean = sum / static_cast<double>(us.size());
  std::sort(us.begin(), us.end());
  return {mean, us[us.size() / 2], pixels / static_cast<double>(us.size())};
}

// The floor: the output rows the scaler writes for each frame, with a
// constant.
Result Floor(const std::vector<Kept>& frames, int w, int h, int screenW, FloorStores stores, bool paced) {
  SharedPixels surface(static_cast<std::size_t>(screenW) * h);
  std::memset(surface.data(), 0, static_cast<std::size_t>(screenW) * h * 4);
  std::uint32_t* const origin = surface.data() + (screenW - w) / 2;
  const std::vector<td::scale::SharpTap> down = td::scale::SharpAxisTaps(td::Frame::kHeight, h);
  std::vector<std::uint8_t> written(static_cast<std::size_t>(h));
  std::vector<double> us;
  double pixels = 0;
  for (std::size_t f = 1; f < frames.size(); ++f) {
    const std::vector<std::uint8_t>& changed = frames[f].changedRows;
    for (int y = 0; y < h; ++y) {
      const td::scale::SharpTap t = down[static_cast<std::size_t>(y)];
      written[static_cast<std::size_t>(y)] =
          changed[static_cast<std::size_t>(t.index)] != 0 || (t.weight != 0 && changed[static_cast<std::size_t>(t.index + 1)] != 0);
    }
    if (paced) std::this_thread::sleep_for(std::chrono::nanoseconds(14'268'123));
    const auto value = static_cast<std::uint32_t>(f * 0x010203);
    const auto t0 = Clock::now();
    for (int y = 0; y < h; ++y) {
      if (written[static_cast<std::size_t>(y)] == 0) continue;
      std::uint32_t* out = origin + std::ptrdiff_t{y} * screenW;
      if (stores == FloorStores::Cached) {
        StoreRowOf(value, w, out);
        continue;
      }
      if (stores == FloorStores::StreamingPrefetched && y + 2 < h) WarmRow(out + 2 * screenW, std::size_t(w) * 4);
      StreamRowOf(value, w, out);
    }
#if defined(TD_FLOOR_AVX2)
    _mm_sfence();
#endif
    const auto t1 = Clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    pixels += static_cast<double>(std::count(written.begin(), written.end(), 1)) * w;
  }
  return Summarise(std::move(us), pixels);
}

Result Run(const std::vector<Kept>& frames, int w, int h, int screenW, td::scale::Vectors vectors, bool paced) {
  constexpr int kW = td::Frame::kWidth, kH = td::Frame::kHeight;
  SharedPixels surface(static_cast<std::size_t>(screenW) * h);
  std::memset(surface.data(), 0, static_cast<std::size_t>(screenW) * h * 4);
  const td::scale::Image to{surface.data() + (screenW - w) / 2, w, h, screenW};
  SharpScaler scaler(td::scale::TargetWrites::Streaming, vectors);
  scaler.scale({frames.front().pixels.data(), kW, kH, kW}, to);
  std::vector<SharpScaler::RowRun> runs;
  std::vector<double> us;
  double pixels = 0;
  for (std::size_t f = 1; f < frames.size(); ++f) {
    if (paced) std::this_thread::sleep_for(std::chrono::nanoseconds(14'268'123));
    const Kept& frame = frames[f];
    const auto t0 = Clock::now();
    scaler.scaleChanged({frame.pixels.data(), kW, kH, kW}, to, frame.changedRows, runs);
    const auto t1 = Clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    for (const SharpScaler::RowRun& run : runs) pixels += double(run.end - run.first) * w;
  }
  return Summarise(std::move(us), pixels);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t frames = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 300;
  const bool paced = argc > 2 && std::strcmp(argv[2], "paced") == 0;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  td::Machine machine;
  KeepingSink sink(machine, frames + 100);
  machine.vga.setFrameSink(&sink);
  td::bench::RunScrollerOn(machine);
  // From frame 100 on: the scroller under way.
  const std::vector<Kept> kept(sink.kept.begin() + 100, sink.kept.end());
  struct Config {
    const char* name;
    int w, h, screenW;
  };
  const Config configs[] = {{"window 1312 x 994", 1312, 994, 1312}, {"fullscreen 1426 x 1080 of 1920", 1426, 1080, 1920}};
  struct Way {
    const char* name;
    td::scale::Vectors vectors;
  };
  const Way ways[] = {{"baseline", td::scale::Vectors::Baseline}, {"best", td::scale::Vectors::Best}};
  // What changes: the changed rows per frame and their changed pixels.
  double rows = 0, wide = 0;
  for (std::size_t f = 1; f < kept.size(); ++f) {
    for (int r = 0; r < td::Frame::kHeight; ++r) {
      if (kept[f].changedRows[static_cast<std::size_t>(r)] == 0) continue;
      const std::uint32_t* a = &kept[f - 1].pixels[static_cast<std::size_t>(r) * td::Frame::kWidth];
      const std::uint32_t* b = &kept[f].pixels[static_cast<std::size_t>(r) * td::Frame::kWidth];
      int first = 0, end = td::Frame::kWidth;
      while (first < end && a[first] == b[first]) ++first;
      while (end > first && a[end - 1] == b[end - 1]) --end;
      rows += 1, wide += end - first;
    }
  }
  std::printf("%zu scroller frames%s: %.1f of %d frame rows changed a frame, from the first changed pixel to the last %.1f of %d\n",
              kept.size() - 1, paced ? ", paced" : "", rows / double(kept.size() - 1), td::Frame::kHeight,
              wide / rows, td::Frame::kWidth);
  struct FloorWay {
    const char* name;
    FloorStores stores;
  };
  const FloorWay floors[] = {{"floor, streamed", FloorStores::Streaming},
                          {"floor, prefetched", FloorStores::StreamingPrefetched},
                          {"floor, ordinary", FloorStores::Cached}};
  for (int round = 0; round < rounds; ++round) {
    if (rounds > 1) std::printf(" round %d\n", round + 1);
    // Per configuration: the ways, then the floors; means.
    double mean[2][5] = {};
    for (std::size_t ci = 0; ci < 2; ++ci) {
      const Config& c = configs[ci];
      for (std::size_t i = 0; i < 5; ++i) {
        const bool isWay = i < 2;
        const Result r = isWay ? Run(kept, c.w, c.h, c.screenW, ways[i].vectors, paced)
                               : Floor(kept, c.w, c.h, c.screenW, floors[i - 2].stores, paced);
        mean[ci][i] = r.meanUs;
        std::printf("  %-32s %-18s mean %7.1f us, median %7.1f us, %9.0f pixels a frame\n", c.name,
                    isWay ? ways[i].name : floors[i - 2].name, r.meanUs, r.medianUs, r.pixels);
      }
    }
    std::printf("  fullscreen / window, means: baseline %.2f, best %.2f; floor streamed %.2f, prefetched %.2f, "
                "ordinary %.2f\n",
                mean[1][0] / mean[0][0], mean[1][1] / mean[0][1], mean[1][2] / mean[0][2], mean[1][3] / mean[0][3],
                mean[1][4] / mean[0][4]);
  }
  return 0;
}
