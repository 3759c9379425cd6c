// What composing a frame costs: a whole emulated frame of the scroller's
// kind (a retrace wait, a new start address, a 256-entry palette sweep that
// the catch-up renderer has to split the picture at) against a memcpy of the
// same number of output bytes, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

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

struct Setup {
  Setup() : vga(std::make_unique<td::Vga>()) {
    vga->setFrameSink(&sink);
    vga->enterMode13h();
    td::UploadBasePalette(*vga);
    for (std::uint32_t i = 0; i < 65536; ++i) {
      vga->writeVideo(static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(i * 7 + i / 320));
    }
  }
  std::unique_ptr<td::Vga> vga;
  CountingSink sink;
};

// The composing alone: the beam is moved on in whole lines, not polled.
void BM_ComposeFrame(benchmark::State& state) {
  Setup s;
  std::uint16_t start = 0;
  for (auto _ : state) {
    const std::uint64_t before = s.sink.frames;
    while (!s.vga->inVerticalRetrace()) s.vga->advance(800);
    td::SetStartAddress(*s.vga, start);
    start = static_cast<std::uint16_t>(start + 81);
    td::PulseBackground(*s.vga, 56, 60);
    while (s.sink.frames == before) s.vga->advance(800);
  }
  benchmark::DoNotOptimize(s.sink.checksum);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * sizeof(td::Frame::pixels));
}
BENCHMARK(BM_ComposeFrame)->Unit(benchmark::kMicrosecond);

// A whole emulated frame as the program runs it: the retrace wait polls
// input status 1 (some 11,000 reads a frame) and the beam moves by the cost
// of each access.
void BM_EmulatedFrameWithRetracePolling(benchmark::State& state) {
  Setup s;
  std::uint16_t start = 0;
  for (auto _ : state) {
    td::WaitVerticalRetrace(*s.vga);
    td::SetStartAddress(*s.vga, start);
    start = static_cast<std::uint16_t>(start + 81);
    td::PulseBackground(*s.vga, 56, 60);
    s.vga->advance(800);
  }
  benchmark::DoNotOptimize(s.sink.checksum);
}
BENCHMARK(BM_EmulatedFrameWithRetracePolling)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrameBytes(benchmark::State& state) {
  std::vector<std::uint32_t> from(td::Frame::kWidth * td::Frame::kHeight, 0x123456);
  std::vector<std::uint32_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
    benchmark::ClobberMemory();
    ++from[0];
  }
  benchmark::DoNotOptimize(to.data());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * from.size() * 4);
}
BENCHMARK(BM_MemcpyFrameBytes)->Unit(benchmark::kMicrosecond);

// Prints the ratio of the two after the usual table.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const double perIteration = run.GetAdjustedRealTime();
      if (run.benchmark_name().find("BM_ComposeFrame") == 0) compose = perIteration;
      if (run.benchmark_name().find("Memcpy") != std::string::npos) copy = perIteration;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (compose > 0 && copy > 0) {
      std::printf("BM_ComposeFrame / BM_MemcpyFrameBytes (same output bytes): %.2fx\n", compose / copy);
    }
  }

 private:
  double compose = 0;
  double copy = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
