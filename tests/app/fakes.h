// Fakes of the platform parts for the main routine's tests: a console that
// replays keys and lines and keeps what is written, a player and a video
// BIOS that log their calls into one shared log.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "app/devices.h"
#include "app/platform.h"
#include "machine/machine.h"

namespace td::test {

using CallLog = std::vector<std::string>;

class ScriptConsole final : public Console {
 public:
  explicit ScriptConsole(CallLog* log = nullptr) : log_(log) {}

  void write(std::string_view text) override { written.append(text); }
  HostResult readKey(char& key) override {
    if (keys.empty()) return HostError{"end of input", 1};
    key = keys.front();
    keys.pop_front();
    return std::nullopt;
  }
  HostResult readLine(std::string& line) override {
    ++lineReads;
    if (lines.empty()) return HostError{"end of input", 1};
    line = lines.front();
    lines.pop_front();
    return std::nullopt;
  }
  void flushInput() override {
    if (log_ != nullptr) log_->push_back("flushInput");
  }
  void clearScreen() override {
    if (log_ != nullptr) log_->push_back("clearScreen");
  }

  std::deque<char> keys;
  std::deque<std::string> lines;
  std::string written;
  int lineReads = 0;

 private:
  CallLog* log_;
};

}  // namespace td::test
