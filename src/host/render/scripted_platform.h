// The platform parts of a scripted run: a console that types what the
// command line says and keeps every byte written to it, a video BIOS
// without a window, and a time of day that follows the emulated time.
#pragma once

#include <algorithm>
#include <optional>
#include <string>

#include "app/platform.h"
#include "machine/clock.h"
#include "machine/machine.h"
#include "host/render/render_script.h"
#include "vga/vga.h"

namespace td::render {

// Answers the device menu with one key and the mix-rate prompt with the
// lines of `typed`, as a user types them: each line ends at a line feed,
// and a last one without it counts as a line, as on a pipe. Keeps every
// byte the terminal would show: what the program writes and the echo of
// each line read. Asked for more, it reports the end of input.
class ScriptedConsole final : public Console {
 public:
  ScriptedConsole(char deviceKey, std::string typed) : key_(deviceKey), typed_(std::move(typed)) {}

  void write(std::string_view text) override { written_.append(text); }
  HostResult readKey(char& key) override {
    if (!key_) return HostError{"end of input at the device menu", 1};
    key = *key_;
    key_.reset();
    return std::nullopt;
  }
  HostResult readLine(std::string& line) override {
    if (read_ == typed_.size()) return HostError{"end of input at the mix-rate prompt", 1};
    const std::size_t end = std::min(typed_.find('\n', read_), typed_.size());
    line = typed_.substr(read_, end - read_);
    read_ = std::min(end + 1, typed_.size());
    written_ += line + "\r\n";  // the echo, Enter moving to the next line
    return std::nullopt;
  }
  void flushInput() override {}
  void clearScreen() override {}

  const std::string& written() const { return written_; }

 private:
  std::optional<char> key_;
  std::string typed_;
  std::size_t read_ = 0;
  std::string written_;
};

// Mode 13h runs the emulated VGA into `sink`; mode 3 stops it.
class ScriptedVideo final : public VideoBios {
 public:
  ScriptedVideo(Machine& machine, FrameSink& sink) : machine_(machine), sink_(sink) {}
  HostResult setVideoMode(std::uint8_t mode) override {
    if (mode == kMode13h) {
      machine_.vga.enterMode13h();
      machine_.vga.setFrameSink(&sink_);
      mode13hAt_ = machine_.vga.elapsedDots();
      entered_ = true;
    } else {
      machine_.vga.enterTextMode();
      machine_.vga.setFrameSink(nullptr);
    }
    return std::nullopt;
  }
  // Seconds of emulated time since the switch to mode 13h (0 before it).
  double secondsInGraphics() const {
    return entered_ ? static_cast<double>(machine_.vga.elapsedDots() - mode13hAt_) /
                          vga_timing::kDotClockHz
                    : 0.0;
  }

 private:
  Machine& machine_;
  FrameSink& sink_;
  std::uint64_t mode13hAt_ = 0;
  bool entered_ = false;
};

// The time of day set for frame 0, advancing with the emulated beam.
class EmulatedClock final : public Clock {
 public:
  EmulatedClock(TimeOfDay atFrame0, const ScriptedVideo& video) : start_(atFrame0), video_(video) {}
  TimeOfDay timeOfDay() override { return TimeOfDayAfter(start_, video_.secondsInGraphics()); }

 private:
  TimeOfDay start_;
  const ScriptedVideo& video_;
};

}  // namespace td::render
