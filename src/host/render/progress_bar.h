// The progress of a long run on standard error, redrawn in place: a bar,
// frames done of the total, frames per second and the time left. Only on a
// terminal: with standard error redirected nothing of it is written.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace td::render {

// The line for `done` of `total` frames after `seconds`, `width` columns
// wide at most (without a line end).
std::string ProgressLine(std::uint64_t done, std::uint64_t total, double seconds, int width);

class ProgressBar {
 public:
  // `out` null: shows nothing. The run ends at `total` frames at most.
  ProgressBar(std::FILE* out, std::uint64_t total);
  // On the run's thread after every frame; redraws at most 10 times a second.
  void frameDone(std::uint64_t done);
  // Clears the line, so that what follows starts on a clean one.
  void finish();

  // Standard error when it is a terminal, else null.
  static std::FILE* TerminalOrNull();

 private:
  std::FILE* out_;
  std::uint64_t total_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point drawn_{};
  bool shown_ = false;
};

}  // namespace td::render
