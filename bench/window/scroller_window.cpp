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
//   scroller_window [FRAMES] [paced]   (default 300; pin it with taskset)
//
// Prints what the frames change, then the mean and the median per frame
// and the pixels written.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "../scroller_run.h"
#include "shared_pixels.h"
#include "host/scale/sharp_scale.h"
#include "machine/machine.h"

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
  double sum = 0;
  for (double u : us) sum += u;
  const double mean = sum / static_cast<double>(us.size());
  std::sort(us.begin(), us.end());
  return {mean, us[us.size() / 2], pixels / static_cast<double>(us.size())};
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t frames = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 300;
  const bool paced = argc > 2 && std::strcmp(argv[2], "paced") == 0;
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
  for (const Config& c : configs) {
    for (const Way& way : ways) {
      const Result r = Run(kept, c.w, c.h, c.screenW, way.vectors, paced);
      std::printf("  %-32s %-16s mean %7.1f us, median %7.1f us, %9.0f pixels a frame\n", c.name, way.name,
                  r.meanUs, r.medianUs, r.pixels);
    }
  }
  return 0;
}
