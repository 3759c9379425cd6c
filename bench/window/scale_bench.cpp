// From the finished frame to the window's pixels on the CPU path, against
// one memcpy of the window's pixel bytes in the same run.
//
// BM_FrameToWindow: each iteration composes an emulated frame (the card
// drawing a new start address and a 256-entry palette sweep over a picture
// of distinct pixels), hands it over as the window's frame sink does (the
// frame copied), and scales it whole into a window-sized buffer in System V
// shared memory, as the window's surface is; then copies the window's bytes
// into that buffer with memcpy, timed on its own. `ratio` is the first over
// the second. Sizes: the default window (the 4x multiple, 1312 x 994: whole
// across, the edge step down) and a resized one (1426 x 1080: edge steps
// both ways). With `paced`, each iteration first sleeps one frame period,
// as the window's thread does, so that both start from cold caches.
#include <benchmark/benchmark.h>
#include <sys/shm.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "display/display_ops.h"
#include "host/scale/picture_geometry.h"
#include "host/scale/sharp_scale.h"
#include "vga/vga.h"

namespace {

// The window's surface: System V shared memory (4 KiB pages), as SDL's X11
// framebuffer has it.
class SharedPixels {
 public:
  explicit SharedPixels(std::size_t pixels) {
    const int id = shmget(IPC_PRIVATE, pixels * 4, IPC_CREAT | 0600);
    pixels_ = static_cast<std::uint32_t*>(shmat(id, nullptr, 0));
    shmctl(id, IPC_RMID, nullptr);  // freed with the last detach
  }
  ~SharedPixels() { shmdt(pixels_); }
  SharedPixels(const SharedPixels&) = delete;
  SharedPixels& operator=(const SharedPixels&) = delete;
  std::uint32_t* data() { return pixels_; }

 private:
  std::uint32_t* pixels_ = nullptr;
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
  auto vga = std::make_unique<td::Vga>();
  auto sink = std::make_unique<CopyingSink>();
  vga->setFrameSink(sink.get());
  vga->enterMode13h();
  td::UploadBasePalette(*vga);
  for (std::uint32_t i = 0; i < 65536; ++i) {
    vga->writeVideo(static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(i * 7 + i / 320));
  }
  const std::size_t windowPixels = static_cast<std::size_t>(w) * h;
  SharedPixels window(windowPixels);
  std::vector<std::uint32_t> bytes(windowPixels, 0x123456);
  td::window::SharpScaler scaler;
  std::uint16_t start = 0;
  Clock::duration drawing{}, copying{};
  for (auto _ : state) {
    if (paced) {
      state.PauseTiming();
      std::this_thread::sleep_for(std::chrono::nanoseconds(14'268'123));
      state.ResumeTiming();
    }
    const auto t0 = Clock::now();
    const std::uint64_t before = sink->frames;
    while (!vga->inVerticalRetrace()) vga->advance(800);
    td::SetStartAddress(*vga, start);
    start = static_cast<std::uint16_t>(start + 81);
    td::PulseBackground(*vga, 56, 60);
    while (sink->frames == before) vga->advance(800);
    scaler.scale({sink->handed.pixels.data(), td::Frame::kWidth, td::Frame::kHeight, td::Frame::kWidth},
                 {window.data(), w, h, w});
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    std::memcpy(window.data(), bytes.data(), windowPixels * 4);
    benchmark::ClobberMemory();
    ++bytes[0];
    const auto t2 = Clock::now();
    drawing += t1 - t0;
    copying += t2 - t1;
  }
  using Us = std::chrono::duration<double, std::micro>;
  const double n = static_cast<double>(state.iterations());
  state.counters["frame_us"] = Us(drawing).count() / n;
  state.counters["memcpy_us"] = Us(copying).count() / n;
  state.counters["ratio"] = Us(drawing).count() / Us(copying).count();
}
const td::window::Size kDefault = td::window::WindowSizeForMultiple(4);
BENCHMARK(BM_FrameToWindow)
    ->ArgNames({"w", "h", "paced"})
    ->Args({kDefault.w, kDefault.h, 0})
    ->Args({kDefault.w, kDefault.h, 1})
    ->Args({1426, 1080, 0})
    ->Args({1426, 1080, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
