// From the finished frame to the window's pixels on the CPU path: the sharp
// scaling of the 328 x 414 frame into the default 1312 x 994 window (4x
// across, the edge step down), against one memcpy of the window's pixel
// bytes in the same run, and the per-frame costs around it (the hand-over
// copy, the unchanged-frame check).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "host/window/picture_geometry.h"
#include "host/window/sharp_scale.h"

namespace {

using td::window::WindowSizeForMultiple;

std::vector<std::uint32_t> TestFrame() {
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(td::Frame::kWidth) * td::Frame::kHeight);
  std::mt19937 random(7);
  // Runs of equal pixels, as pictures have.
  std::uint32_t colour = 0;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    if (random() % 8 == 0) colour = random() & 0xFFFFFF;
    frame[i] = colour;
  }
  return frame;
}

// Window sizes: the default (the 4x multiple), and a resized one (edge
// steps both ways).
const td::window::Size kDefault = WindowSizeForMultiple(4);

void BM_SharpScaleToWindow(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::vector<std::uint32_t> frame = TestFrame();
  std::vector<std::uint32_t> window(static_cast<std::size_t>(w) * h);
  td::window::SharpScaler scaler;
  for (auto _ : state) {
    scaler.scale({frame.data(), td::Frame::kWidth, td::Frame::kHeight, td::Frame::kWidth},
                 {window.data(), w, h, w});
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * w * h * 4);
}
BENCHMARK(BM_SharpScaleToWindow)->Args({kDefault.w, kDefault.h})->Args({1426, 1080});

void BM_MemcpyWindowBytes(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<std::uint32_t> from(static_cast<std::size_t>(w) * h, 0x123456);
  std::vector<std::uint32_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * w * h * 4);
}
BENCHMARK(BM_MemcpyWindowBytes)->Args({kDefault.w, kDefault.h})->Args({1426, 1080});

}  // namespace

BENCHMARK_MAIN();
