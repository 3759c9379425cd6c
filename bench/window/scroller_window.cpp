// The window's CPU work for real scroller frames: the scroller runs on an
// emulated machine (mode 13h, the base palette) and its frames are kept;
// then each frame is scaled into a window-sized buffer in System V shared
// memory (as the window's surface is) with the window's streaming stores,
// only the output rows of the changed frame rows, as the window's thread
// does it, and timed. For the default window (1312 x 994, whole across) and fullscreen on 1920
// x 1080 (the picture 1426 x 1080 at x 247: edge steps both ways), each
// with this CPU's vectors ("best"), with at most AVX2 and with the x86-64
// baseline's. Each way writes
// a surface of its own, and they take the frames in turn (every way frame
// 1, then every way frame 2, each time from another one first), so that
// the machine's load of the minute falls on all alike. With `paced`, a
// sleep of one frame period before each, as the window's thread has, so
// that every frame starts from cold caches. With `handed`, each frame's
// changed rows are copied, before each way takes it, by a thread on
// another core into the one frame the ways read, as the program's thread
// hands its frame to the window's thread: the rows then come to the
// scaler from that core's cache, as in the program, not from this
// core's or from memory. `paced,handed` does both. With `spun`, the same
// frame period between frames spent busy instead of asleep: the caches age
// as much, but the core never idles, which on a host that lowers a core's
// clock while it sleeps (`wake_clock`) tells that cost from the caches'.
//
// Beside each size, its store floor: the same output rows of each frame
// (those whose taps reach a changed frame row) written with a constant in
// the same layout and nothing else, that is the stores no scaling can
// avoid: with the non-temporal stores the scaler uses (32 bytes where the
// CPU has AVX2, whole cache lines only, the partial lines at each end of
// a row stored the ordinary way), with them after the page prefetch the
// scaler does, and with ordinary stores. The ratio fullscreen / window of
// the scaling against that of its floor says whether fullscreen's extra
// cost is its extra pixels or the work of its edge steps. And fullscreen's
// floor with the picture at the cache line start left of its centred x,
// for what the partial lines at each end of its rows cost.
//
//   scroller_window [FRAMES] [paced|spun|handed|paced,handed] [ROUNDS] [ONLY]
//
// (default 300 frames, 1 round; pin it with taskset, to two cores for
// `handed`: the first runs the ways, the second copies.)
//
// ONLY keeps the ways whose size and name, as "SIZE: WAY" ("window 1312 x
// 994: best"), contain it, for a profile of one of them ("fullscreen" or
// "fullscreen 1426 x 1080 of 1920: best"); the ratios, which need every
// way, are then left out.
//
// Prints what the frames change, then per round the mean and the median
// per frame and the pixels written, and the ratios.

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../scroller_run.h"
#include "shared_pixels.h"
#include "host/scale/row_values.h"
#include "host/scale/sharp_scale.h"
#include "machine/machine.h"
#include "vga/timing.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TD_FLOOR_AVX2 __attribute__((target("avx2")))
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::nanoseconds kFramePeriod{td::vga_timing::kFramePeriodNumNs / td::vga_timing::kFramePeriodDen};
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

// The program's thread's part of a frame's way to the window (the window
// thread's hand-over): the changed rows copied into the frame the ways
// read, on another core. Made and used by main only.
class HandOver {
 public:
  // This thread pinned to `mine`, the copying one to `theirs`.
  HandOver(int mine, int theirs, Kept& into) : into_(into) {
    Pin(mine);
    copier_ = std::thread([this, theirs] {
      Pin(theirs);
      for (;;) {
        job_.wait(Job::Idle);
        if (job_.load() == Job::Quit) return;
        for (std::size_t r = 0; r < into_.changedRows.size(); ++r) {
          if (frame_->changedRows[r] == 0) continue;
          const std::size_t at = r * td::Frame::kWidth;
          std::memcpy(&into_.pixels[at], &frame_->pixels[at], td::Frame::kWidth * 4);
        }
        into_.changedRows = frame_->changedRows;
        job_.store(Job::Idle);
        job_.notify_one();
      }
    });
  }
  ~HandOver() {
    job_.store(Job::Quit);
    job_.notify_one();
    copier_.join();
  }
  // `frame`'s changed rows into the frame given at construction, by the
  // other core; returns when they are there.
  void hand(const Kept& frame) {
    frame_ = &frame;
    job_.store(Job::Copy);
    job_.notify_one();
    for (Job j = job_.load(); j != Job::Idle; j = job_.load()) job_.wait(j);
  }

 private:
  enum class Job { Idle, Copy, Quit };
  static void Pin(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
  }
  Kept& into_;
  const Kept* frame_ = nullptr;
  std::atomic<Job> job_{Job::Idle};
  std::thread copier_;
};

struct Result {
  double meanUs, medianUs, pixels;
};

Result Summarise(std::vector<double> us, double pixels) {
  double sum = 0;
  for (double u : us) sum += u;
  const double mean = sum / static_cast<double>(us.size());
  std::sort(us.begin(), us.end());
  return {mean, us[us.size() / 2], pixels / static_cast<double>(us.size())};
}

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

struct Config {
  const char* name;
  int w, h, screenW;
};

// One way of writing each frame into a surface of its own: the scaler or a
// floor.
class Way {
 public:
  enum class Kind { Scaler, Floor };
  Way(const Config& c, const char* name, Kind kind, td::scale::Vectors vectors, FloorStores stores, int x = -1)
      : config_(c), name_(name), kind_(kind), stores_(stores), x_(x < 0 ? (c.screenW - c.w) / 2 : x),
        surface_(static_cast<std::size_t>(c.screenW) * c.h), scaler_(td::scale::TargetWrites::Streaming, vectors),
        down_(td::scale::SharpAxisTaps(td::Frame::kHeight, c.h)), written_(static_cast<std::size_t>(c.h)) {
    std::memset(surface_.data(), 0, static_cast<std::size_t>(c.screenW) * c.h * 4);
  }
  const Config& config() const { return config_; }
  const char* name() const { return name_; }

  // The first frame, whole (not timed).
  void prime(const Kept& frame) {
    if (kind_ != Kind::Floor) scaler_.scale(From(frame), to());
  }
  // One frame, timed.
  void step(const Kept& frame, std::uint32_t value) {
    const auto t0 = Clock::now();
    double pixels = 0;
    if (kind_ == Kind::Floor) {
      pixels = floor(frame, value);
    } else {
      scaler_.scaleChanged(From(frame), to(), frame.changedRows, runs_);
      for (const SharpScaler::RowRun& run : runs_) pixels += double(run.end - run.first) * config_.w;
    }
    const auto t1 = Clock::now();
    us_.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    pixels_ += pixels;
  }
  Result result() const { return Summarise(us_, pixels_); }
  void clear() { us_.clear(), pixels_ = 0; }

 private:
  static td::scale::ConstImage From(const Kept& frame) {
    return {frame.pixels.data(), td::Frame::kWidth, td::Frame::kHeight, td::Frame::kWidth};
  }
  td::scale::Image to() { return {surface_.data() + x_, config_.w, config_.h, config_.screenW}; }
  // The output rows the scaler writes for the frame, with a constant.
  double floor(const Kept& frame, std::uint32_t value) {
    const int h = config_.h, w = config_.w;
    for (int y = 0; y < h; ++y) {
      const td::scale::SharpTap t = down_[static_cast<std::size_t>(y)];
      written_[static_cast<std::size_t>(y)] =
          frame.changedRows[static_cast<std::size_t>(t.index)] != 0 ||
          (t.weight != 0 && frame.changedRows[static_cast<std::size_t>(t.index + 1)] != 0);
    }
    std::uint32_t* const origin = surface_.data() + x_;
    double pixels = 0;
    for (int y = 0; y < h; ++y) {
      if (written_[static_cast<std::size_t>(y)] == 0) continue;
      pixels += w;
      std::uint32_t* out = origin + std::ptrdiff_t{y} * config_.screenW;
      if (stores_ == FloorStores::Cached) {
        StoreRowOf(value, w, out);
        continue;
      }
      if (stores_ == FloorStores::StreamingPrefetched && y + 2 < h) {
        WarmRow(out + 2 * config_.screenW, std::size_t(w) * 4);
      }
      StreamRowOf(value, w, out);
    }
#if defined(TD_FLOOR_AVX2)
    _mm_sfence();
#endif
    return pixels;
  }

  const Config config_;
  const char* const name_;
  const Kind kind_;
  const FloorStores stores_;
  const int x_;
  SharedPixels surface_;
  SharpScaler scaler_;
  const std::vector<td::scale::SharpTap> down_;
  std::vector<std::uint8_t> written_;
  std::vector<SharpScaler::RowRun> runs_;
  std::vector<double> us_;
  double pixels_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::size_t frames = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 300;
  const std::string how = argc > 2 ? argv[2] : "";
  const bool paced = how == "paced" || how == "paced,handed";
  const bool spun = how == "spun";
  const bool handed = how == "handed" || how == "paced,handed";
  if (!how.empty() && !paced && !spun && !handed) {
    std::fprintf(stderr,
                 "scroller_window: the second argument is paced, spun, handed or paced,handed, not \"%s\"\n",
                 how.c_str());
    return 2;
  }
  std::vector<int> cpus;  // the cores this process may run on
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
    }
  }
  if (handed && cpus.size() < 2) {
    std::fprintf(stderr, "scroller_window: handed needs two cores (taskset -c 6,7)\n");
    return 2;
  }
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  const char* const only = argc > 4 ? argv[4] : "";
  td::Machine machine;
  KeepingSink sink(machine, frames + 100);
  machine.vga.setFrameSink(&sink);
  td::bench::RunScrollerOn(machine);
  // From frame 100 on: the scroller under way.
  const std::vector<Kept> kept(sink.kept.begin() + 100, sink.kept.end());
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
  std::printf("%zu scroller frames%s%s: %.1f of %d frame rows changed a frame, from the first changed pixel to the last %.1f of %d\n",
              kept.size() - 1, paced ? ", paced" : spun ? ", spun" : "", handed ? ", handed over" : "", rows / double(kept.size() - 1), td::Frame::kHeight,
              wide / rows, td::Frame::kWidth);
  using td::scale::Vectors;
  using Kind = Way::Kind;
  const Config window{"window 1312 x 994", 1312, 994, 1312};
  const Config full{"fullscreen 1426 x 1080 of 1920", 1426, 1080, 1920};
  // Fullscreen's picture moved to the line start left of its centred x
  // (240 for 247): what the partial lines at each row's ends cost.
  const int lineStart = (full.screenW - full.w) / 2 / 16 * 16;
  std::vector<std::unique_ptr<Way>> ways;
  for (const Config* c : {&window, &full}) {
    ways.push_back(std::make_unique<Way>(*c, "baseline", Kind::Scaler, Vectors::Baseline, FloorStores::Streaming));
    ways.push_back(std::make_unique<Way>(*c, "avx2", Kind::Scaler, Vectors::Avx2, FloorStores::Streaming));
    ways.push_back(std::make_unique<Way>(*c, "best", Kind::Scaler, Vectors::Best, FloorStores::Streaming));
    ways.push_back(std::make_unique<Way>(*c, "floor, streamed", Kind::Floor, Vectors::Best, FloorStores::Streaming));
    ways.push_back(
        std::make_unique<Way>(*c, "floor, prefetched", Kind::Floor, Vectors::Best, FloorStores::StreamingPrefetched));
    ways.push_back(std::make_unique<Way>(*c, "floor, ordinary", Kind::Floor, Vectors::Best, FloorStores::Cached));
  }
  ways.push_back(std::make_unique<Way>(full, "floor, prefetched, x 240", Kind::Floor, Vectors::Best,
                                       FloorStores::StreamingPrefetched, lineStart));
  std::erase_if(ways, [&](const std::unique_ptr<Way>& way) {
    const std::string label = std::string(way->config().name) + ": " + way->name();
    return label.find(only) == std::string::npos;
  });
  if (ways.empty()) {
    std::fprintf(stderr, "scroller_window: no way matches \"%s\"\n", only);
    return 2;
  }
  for (auto& way : ways) way->prime(kept.front());
  Kept handedFrame = kept.front();  // with `handed`, the frame every way reads
  std::unique_ptr<HandOver> handOver;
  if (handed) handOver = std::make_unique<HandOver>(cpus[0], cpus[1], handedFrame);
  for (int round = 0; round < rounds; ++round) {
    if (rounds > 1) std::printf(" round %d\n", round + 1);
    // Frame by frame, every way in turn (from a different one each frame),
    // so that the machine's load falls on all of them alike; paced, a
    // frame's sleep before each.
    for (auto& way : ways) way->clear();
    for (std::size_t f = 1; f < kept.size(); ++f) {
      for (std::size_t i = 0; i < ways.size(); ++i) {
        if (paced) std::this_thread::sleep_for(kFramePeriod);
        if (spun) {
          for (const auto until = Clock::now() + kFramePeriod; Clock::now() < until;) {
          }
        }
        if (handOver) handOver->hand(kept[f]);
        ways[(f + i) % ways.size()]->step(handOver ? handedFrame : kept[f], static_cast<std::uint32_t>(f * 0x010203));
      }
    }
    auto mean = [&](const Config& c, const char* name) {
      for (const auto& way : ways) {
        if (std::strcmp(way->config().name, c.name) == 0 && std::strcmp(way->name(), name) == 0) {
          return way->result().meanUs;
        }
      }
      return 0.0;
    };
    for (const auto& way : ways) {
      const Result r = way->result();
      std::printf("  %-32s %-26s mean %7.1f us, median %7.1f us, %9.0f pixels a frame\n", way->config().name,
                  way->name(), r.meanUs, r.medianUs, r.pixels);
    }
    if (*only != '\0') continue;
    std::printf("  fullscreen / window, means: baseline %.2f, best %.2f; floor streamed %.2f, "
                "prefetched %.2f, ordinary %.2f; fullscreen floor at x %d / centred %.2f\n",
                mean(full, "baseline") / mean(window, "baseline"), mean(full, "best") / mean(window, "best"),
                mean(full, "floor, streamed") / mean(window, "floor, streamed"),
                mean(full, "floor, prefetched") / mean(window, "floor, prefetched"),
                mean(full, "floor, ordinary") / mean(window, "floor, ordinary"), lineStart,
                mean(full, "floor, prefetched, x 240") / mean(full, "floor, prefetched"));
  }
  return 0;
}
