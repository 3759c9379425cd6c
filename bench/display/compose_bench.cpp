// What composing a frame costs: a whole emulated frame of the scroller's
// kind (a retrace wait, a new start address, a 256-entry palette sweep that
// the catch-up renderer has to split the picture at) against a memcpy of the
// same number of output bytes, measured in the same run.
//
// Two pictures: "distinct", where no two neighbouring pixels share an index
// (the worst case: one lookup per pixel), and "scroller", video memory as
// the scroller shows it (a strip of panel rows over the cleared screen, the
// split line in the middle).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "assets/pictures.h"
#include "display/display_ops.h"
#include "vga/vga.h"

namespace {

class CountingSink final : public td::FrameSink {
 public:
  void frameDone(const td::Frame& frame) override {
    checksum += frame.pixels[frame.pixels.size() / 2];
    ++frames;
  }
  std::uint64_t checksum = 0;
  std::uint64_t frames = 0;
};

enum Scene { kDistinct = 0, kScroller = 1 };

struct Setup {
  explicit Setup(Scene sceneKind) : scene(sceneKind), vga(std::make_unique<td::Vga>()) {
    vga->setFrameSink(&sink);
    vga->enterMode13h();
    td::UploadBasePalette(*vga);
    if (scene == kDistinct) {
      for (std::uint32_t i = 0; i < 65536; ++i) {
        vga->writeVideo(static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(i * 7 + i / 320));
      }
    } else {
      // Panel rows 2..99 on frame-buffer rows 102..199, as the scroller
      // draws them; the rest stays cleared.
      for (std::uint32_t i = 102 * 320; i < 200 * 320; ++i) {
        vga->writeVideo(static_cast<std::uint16_t>(i), td::PanelPicture1[i - 100 * 320]);
      }
      start = 3602;
    }
  }
  // The registers of a frame, set in the retrace, and the sweep after it.
  void setUpFrame() {
    if (scene == kDistinct) {
      td::SetStartAddress(*vga, start);
      start = static_cast<std::uint16_t>(start + 81);
    } else {
      td::SetSplitLine(*vga, 299);
      td::SetStartAddress(*vga, start);
      start = static_cast<std::uint16_t>(start == 4322 ? 3602 : start + 1);
    }
    td::PulseBackground(*vga, 56, 60);
  }
  // One frame composed, the beam moved on in whole lines, never polled.
  void composeFrame() {
    const std::uint64_t before = sink.frames;
    while (!vga->inVerticalRetrace()) vga->advance(800);
    setUpFrame();
    while (sink.frames == before) vga->advance(800);
  }

  Scene scene;
  std::unique_ptr<td::Vga> vga;
  CountingSink sink;
  std::uint16_t start = 0;
};

constexpr std::size_t kFramePixels = td::Frame::kWidth * td::Frame::kHeight;

void BM_ComposeFrame(benchmark::State& state) {
  Setup s(static_cast<Scene>(state.range(0)));
  for (auto _ : state) s.composeFrame();
  benchmark::DoNotOptimize(s.sink.checksum);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * sizeof(td::Frame::pixels));
}
BENCHMARK(BM_ComposeFrame)->ArgName("scroller")->Arg(kDistinct)->Arg(kScroller)->Unit(benchmark::kMicrosecond);

// A whole emulated frame as the program runs it: the retrace wait polls
// input status 1 through the bus.
void BM_EmulatedFrame(benchmark::State& state) {
  Setup s(static_cast<Scene>(state.range(0)));
  for (auto _ : state) {
    td::WaitVerticalRetrace(*s.vga);
    s.setUpFrame();
    s.vga->advance(800);
  }
  benchmark::DoNotOptimize(s.sink.checksum);
}
BENCHMARK(BM_EmulatedFrame)->ArgName("scroller")->Arg(kDistinct)->Arg(kScroller)->Unit(benchmark::kMicrosecond);

// The sweep's port writes alone: a frame sink that looks at no frame, so
// that the card draws nothing, over a still picture; a frame is its retrace
// wait and the 1,024 writes of PulseBackground.
void BM_SweepWrites(benchmark::State& state) {
  struct NoPixels final : td::FrameSink {
    void frameDone(const td::Frame&) override {}
    bool wantsPixels(std::uint64_t) override { return false; }
  } sink;
  Setup s(kDistinct);
  s.vga->setFrameSink(&sink);
  for (auto _ : state) {
    td::WaitVerticalRetrace(*s.vga);
    td::PulseBackground(*s.vga, 56, 60);
    s.vga->advance(800);
  }
}
BENCHMARK(BM_SweepWrites)->Unit(benchmark::kMicrosecond);

struct Copy {
  std::vector<std::uint32_t> from = std::vector<std::uint32_t>(kFramePixels, 0x123456);
  std::vector<std::uint32_t> to = std::vector<std::uint32_t>(kFramePixels);
  void run() {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
    benchmark::ClobberMemory();
    ++from[0];
  }
};

void BM_MemcpyFrameBytes(benchmark::State& state) {
  Copy copy;
  for (auto _ : state) copy.run();
  benchmark::DoNotOptimize(copy.to.data());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * sizeof(td::Frame::pixels));
}
BENCHMARK(BM_MemcpyFrameBytes)->Unit(benchmark::kMicrosecond);

// The yardstick side by side: every iteration composes one frame and then
// copies the same number of bytes, each timed on its own, so that a busy
// machine slows both alike. `ratio` is compose time over copy time.
void BM_ComposeAgainstMemcpy(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Setup s(static_cast<Scene>(state.range(0)));
  Copy copy;
  Clock::duration composing{};
  Clock::duration copying{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    s.composeFrame();
    const auto t1 = Clock::now();
    copy.run();
    const auto t2 = Clock::now();
    composing += t1 - t0;
    copying += t2 - t1;
  }
  benchmark::DoNotOptimize(s.sink.checksum);
  const auto us = [&](Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count() / static_cast<double>(state.iterations());
  };
  state.counters["compose_us"] = us(composing);
  state.counters["memcpy_us"] = us(copying);
  state.counters["ratio"] = us(composing) / us(copying);
}
BENCHMARK(BM_ComposeAgainstMemcpy)->ArgName("scroller")->Arg(kDistinct)->Arg(kScroller)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
