// From the finished frame to the window's pixels on the CPU path, against
// one memcpy of the window's pixel bytes in the same run.
//
// BM_FrameToWindow: each iteration composes an emulated frame (the card
// drawing a new start address and a 256-entry palette sweep over a picture
// of distinct pixels), hands it over as the window's frame sink does (the
// frame copied), and scales it whole into a window-sized buffer in System V
// shared memory, as the window's surface is; then copies the window's bytes
// with memcpy into a second buffer of the same kind, timed on its own.
// `ratio` is the first over the second. After each of the two, untimed,
// another thread reads the whole buffer written, as the X server reads the
// surface after each frame: both write into cache lines that another core
// read last. Sizes: the default
// window (the 4x multiple, 1312 x 994: whole across, the edge step down),
// a resized one (1426 x 1080: edge steps both ways), and fullscreen on
// 1920 x 1080 (`screen` 1920: the same picture at x 247 in rows of 1920
// pixels, so that its rows begin off a 16-byte boundary). With `paced`,
// each of the two first sleeps one frame period, as the window's thread
// does, so that both start from cold caches. `streaming`: the scaler's
// non-temporal writes, as the window uses them (0: cached stores).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "shared_pixels.h"
#include "display/display_ops.h"
#include "host/scale/picture_geometry.h"
#include "host/scale/sharp_scale.h"
#include "vga/vga.h"

namespace {

using td::bench::SharedPixels;

// Another thread that reads the window's pixels when asked, as the X
// server copies the shared memory after each frame.
class Reader {
 public:
  Reader() : thread_([this] { run(); }) {}
  ~Reader() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Reads `n` pixels from `pixels` on the other thread; returns when done.
  void read(const std::uint32_t* pixels, std::size_t n) {
    std::unique_lock lock(mutex_);
    pixels_ = pixels, n_ = n, asked_ = true;
    wake_.notify_all();
    wake_.wait(lock, [this] { return !asked_; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return asked_ || stop_; });
      if (stop_) return;
      std::uint32_t sum = 0;
      for (std::size_t i = 0; i < n_; ++i) sum += pixels_[i];
      benchmark::DoNotOptimize(sum);
      asked_ = false;
      wake_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  const std::uint32_t* pixels_ = nullptr;
  std::size_t n_ = 0;
  bool asked_ = false, stop_ = false;
  std::thread thread_;
};

class CopyingSink final : public td::FrameSink {
 public:
  void frameDone(const td::Frame& frame) override {
    handed = frame;
    ++frames;
  }
  td::Frame handed;
  std::uint64_t frames = 0;
};

void BM_FrameToWindow(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const bool paced = state.range(2) != 0;
  // The surface's width: the picture centred in it (the window's own
  // size when 0).
  const int screenW = state.range(4) != 0 ? static_cast<int>(state.range(4)) : w;
  const int left = (screenW - w) / 2;
  const auto writes = state.range(3) != 0 ? td::scale::TargetWrites::Streaming
                                          : td::scale::TargetWrites::Cached;
  auto vga = std::make_unique<td::Vga>();
  auto sink = std::make_unique<CopyingSink>();
  vga->setFrameSink(sink.get());
  vga->enterMode13h();
  td::UploadBasePalette(*vga);
  for (std::uint32_t i = 0; i < 65536; ++i) {
    vga->writeVideo(static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(i * 7 + i / 320));
  }
  const std::size_t windowPixels = static_cast<std::size_t>(screenW) * h;
  SharedPixels window(windowPixels), copied(windowPixels);
  std::vector<std::uint32_t> bytes(windowPixels, 0x123456);
  td::scale::SharpScaler scaler(writes);
  Reader reader;
  auto untimed = [&](const std::uint32_t* written) {
    state.PauseTiming();
    reader.read(written, windowPixels);
    if (paced) std::this_thread::sleep_for(std::chrono::nanoseconds(14'268'123));
    state.ResumeTiming();
  };
  std::uint16_t start = 0;
  Clock::duration drawing{}, copying{};
  reader.read(window.data(), windowPixels);
  reader.read(copied.data(), windowPixels);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const std::uint64_t before = sink->frames;
    while (!vga->inVerticalRetrace()) vga->advance(800);
    td::SetStartAddress(*vga, start);
    start = static_cast<std::uint16_t>(start + 81);
    td::PulseBackground(*vga, 56, 60);
    while (sink->frames == before) vga->advance(800);
    scaler.scale({sink->handed.pixels.data(), td::Frame::kWidth, td::Frame::kHeight, td::Frame::kWidth},
                 {window.data() + left, w, h, screenW});
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    untimed(window.data());
    const auto t2 = Clock::now();
    std::memcpy(copied.data(), bytes.data(), windowPixels * 4);
    benchmark::ClobberMemory();
    ++bytes[0];
    const auto t3 = Clock::now();
    untimed(copied.data());
    drawing += t1 - t0;
    copying += t3 - t2;
  }
  using Us = std::chrono::duration<double, std::micro>;
  const double n = static_cast<double>(state.iterations());
  state.counters["frame_us"] = Us(drawing).count() / n;
  state.counters["memcpy_us"] = Us(copying).count() / n;
  state.counters["ratio"] = Us(drawing).count() / Us(copying).count();
}
const td::scale::Size kDefault = td::scale::WindowSizeForMultiple(4);
BENCHMARK(BM_FrameToWindow)
    ->ArgNames({"w", "h", "paced", "streaming", "screen"})
    ->ArgsProduct({{kDefault.w}, {kDefault.h}, {0, 1}, {0, 1}, {0}})
    ->ArgsProduct({{1426}, {1080}, {0, 1}, {0, 1}, {0, 1920}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
