// What a real scroller frame costs the program's thread: the scroller
// effect itself runs on an emulated machine (mode 13h, the base palette),
// and the time from one finished frame to the next (the effect's port
// writes, its panel columns and the card's drawing of the frame) is set
// beside a memcpy of the frame's bytes, timed inside each frame's
// hand-over, so that a busy machine slows both alike.
//
//   scroller_frames [FRAMES]     (default 5000; pin it with taskset)
//
// Prints the medians and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../scroller_run.h"
#include "machine/machine.h"

namespace {

using Clock = std::chrono::steady_clock;

class TimingSink final : public td::FrameSink {
 public:
  TimingSink(td::Machine& machine, std::size_t frames) : machine_(machine), frames_(frames) {}
  void frameDone(const td::Frame& frame) override {
    const auto arrived = Clock::now();
    if (started_) frameUs.push_back(Us(arrived - left_));
    started_ = true;
    std::memcpy(copy_.data(), frame.pixels.data(), copy_.size() * sizeof(std::uint32_t));
    const auto copied = Clock::now();
    copyUs.push_back(Us(copied - arrived));
    if (frameUs.size() >= frames_) machine_.requestQuit();
    left_ = Clock::now();
  }
  std::vector<double> frameUs, copyUs;

 private:
  static double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }
  td::Machine& machine_;
  std::size_t frames_;
  std::vector<std::uint32_t> copy_ = std::vector<std::uint32_t>(td::Frame::kWidth * td::Frame::kHeight);
  bool started_ = false;
  Clock::time_point left_;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t frames = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 5000;
  td::Machine machine;
  TimingSink sink(machine, frames);
  machine.vga.setFrameSink(&sink);
  td::bench::RunScrollerOn(machine);
  const double frame = Median(sink.frameUs);
  const double copy = Median(sink.copyUs);
  std::printf("%zu scroller frames: median %.2f us a frame, memcpy of its %zu bytes %.2f us, ratio %.2f\n",
              sink.frameUs.size(), frame, sizeof(std::uint32_t) * td::Frame::kWidth * td::Frame::kHeight,
              copy, frame / copy);
  return 0;
}
