/*
 * Draws one terminal line that shows how far a run has come. frameDone measures the time since the
 * bar was made, has ProgressLine lay out the text for the terminal's present width, and overwrites
 * the line in place; finish wipes it. A null stream turns both into no-ops, and shown_ records
 * whether a line is on the screen.
 */
#include "host/render/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace td::render {

namespace {

std::string Clock(double seconds) {
  // Rounds to whole seconds; minutes run on past 59, so 3725 seconds gives 62:05.
  const auto s = static_cast<long long>(std::llround(std::max(0.0, seconds)));
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

int TerminalColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

std::string ProgressLine(std::uint64_t done, std::uint64_t total, double seconds, int width) {
  // Without this cap, total - done could wrap around below.
  done = std::min(done, total);
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
  char numbers[96];
  if (rate > 0) {
    std::snprintf(numbers, sizeof numbers, " %llu/%llu frames  %.0f frames/s  %s left",
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                  rate, Clock(static_cast<double>(total - done) / rate).c_str());
  } else {
    std::snprintf(numbers, sizeof numbers, " %llu/%llu frames",
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
  }
  const std::string tail = numbers;
  // The 2 is for the brackets. With a width of 79 and a tail of 45 characters the bar gets 32
  // cells; with fewer than 5 it is dropped and the text is cut to the width.
  const int barWidth = std::min(40, width - static_cast<int>(tail.size()) - 2);
  if (barWidth < 5) return tail.substr(0, static_cast<std::size_t>(std::max(0, width)));
  const auto filled = static_cast<int>(total == 0 ? 0 : done * static_cast<std::uint64_t>(barWidth) / total);
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(barWidth - filled), ' ') + "]" + tail;
}

ProgressBar::ProgressBar(std::FILE* out, std::uint64_t total) : out_(out), total_(total) {}

std::FILE* ProgressBar::TerminalOrNull() { return ::isatty(STDERR_FILENO) ? stderr : nullptr; }

void ProgressBar::frameDone(std::uint64_t done) {
  if (out_ == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  // The first call and one that reaches total_ draw whatever the time; others wait until 100 ms
  // after the last drawing.
  if (shown_ && now - drawn_ < std::chrono::milliseconds(100) && done < total_) return;
  drawn_ = now;
  shown_ = true;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // \r and clear to the end of the line: the line is redrawn in place.
  std::fprintf(out_, "\r%s\033[K", ProgressLine(done, total_, seconds, TerminalColumns() - 1).c_str());
  std::fflush(out_);
}

void ProgressBar::finish() {
  if (out_ == nullptr || !shown_) return;
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
  shown_ = false;
}

}  // namespace td::render
