// The BIOS video-mode call without a window: the emulated VGA runs in mode
// 13h unseen, its frames paced to real time by sleeping, and a break ends
// the effects. Used when the program is built without the SDL window.
#pragma once

#include <time.h>

#include <cstdint>

#include "app/platform.h"
#include "display/frame.h"
#include "machine/machine.h"

namespace td {

class HeadlessVideo final : public VideoBios, private FrameSink {
 public:
  // `breakPoll` is asked once per frame; true ends the effects.
  HeadlessVideo(Machine& machine, Console& console, bool (*breakPoll)())
      : machine_(machine), console_(console), breakPoll_(breakPoll) {}
  ~HeadlessVideo() override { machine_.vga.setFrameSink(nullptr); }
  HeadlessVideo(const HeadlessVideo&) = delete;
  HeadlessVideo& operator=(const HeadlessVideo&) = delete;

  HostResult setVideoMode(std::uint8_t mode) override {
    if (mode == 0x13) {
      machine_.vga.enterMode13h();
      clock_gettime(CLOCK_MONOTONIC, &next_);
      machine_.vga.setFrameSink(this);
    } else {
      machine_.vga.setFrameSink(nullptr);
      machine_.vga.enterTextMode();
      console_.clearScreen();
    }
    return std::nullopt;
  }

 private:
  // 359,200 dots at 25.175 MHz: 14,268,123 ns; the rounding drifts by
  // less than a microsecond per hour.
  static constexpr long kFrameNs = 14'268'123;

  void frameDone(const Frame&) override {
    next_.tv_nsec += kFrameNs;
    if (next_.tv_nsec >= 1'000'000'000) {
      next_.tv_nsec -= 1'000'000'000;
      ++next_.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next_, nullptr) != 0) {
      if (breakPoll_ != nullptr && breakPoll_()) break;
    }
    if (breakPoll_ != nullptr && breakPoll_()) machine_.requestQuit();
  }

  Machine& machine_;
  Console& console_;
  bool (*breakPoll_)();
  timespec next_{};
};

}  // namespace td
