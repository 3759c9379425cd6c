// Fakes of the platform parts for the main routine's tests: a console that
// replays keys and lines and keeps what is written, a player and a video
// BIOS that log their calls into one shared log.
#pragma once

#include <deque>
#include <string_view>
#include <string>
#include <vector>

#include "app/devices.h"
#include "app/platform.h"
#include "machine/clock.h"
#include "machine/machine.h"

namespace td::test {

using CallLog = std::vector<std::string>;

class ScriptConsole final : public Console {
 public:
  explicit ScriptConsole(CallLog* log = nullptr) : log_(log) {}

  void write(std::string_view text) override { written.append(text); }
  // `echo`: lines are written back as a terminal shows them, without the
  // control characters a text screen leaves out of a line.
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
    if (echo) {
      std::string shown = line;
      std::erase_if(shown, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
      written += shown + "\r\n";
    }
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
  bool echo = false;

 private:
  CallLog* log_;
};

// Logs the five operations; shows the real menu for a host with a Sound
// Blaster; "plays" by opening the speaker bits, as the speaker driver does.
class LogPlayer final : public Player {
 public:
  LogPlayer(CallLog& log, Console& console, Machine& machine)
      : log_(log), console_(console), machine_(machine) {}
  void PlayerInit() override {
    log_.push_back("PlayerInit");
    devices_ = ProbeDevices({{}, 0x220, {}});
  }
  HostResult PlayerSelectDevice(std::uint16_t& device) override {
    log_.push_back("PlayerSelectDevice");
    return SelectDevice(console_, devices_, device);
  }
  void PlayerSetVolumes(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) override {
    log_.push_back("PlayerSetVolumes " + std::to_string(a) + " " + std::to_string(b) + " " +
                   std::to_string(c) + " " + std::to_string(d));
  }
  void PlayerPlayFile(std::int16_t& status, std::uint16_t device, std::uint16_t mixRate,
                      std::uint8_t skip, std::uint8_t repeat, const std::string& file) override {
    log_.push_back("PlayerPlayFile " + std::to_string(device) + " " + std::to_string(mixRate) +
                   " " + std::to_string(skip) + " " + std::to_string(repeat) + " " + file);
    status = statusToGive;
    if (status == 0) machine_.systemControl.write(machine_.systemControl.read() | 0x03);
  }
  void PlayerStop() override {
    log_.push_back("PlayerStop");
    portAtStop = machine_.systemControl.read();
  }

  std::int16_t statusToGive = 0;
  int portAtStop = -1;

 private:
  CallLog& log_;
  Console& console_;
  Machine& machine_;
  DeviceList devices_;
};

// Noon, whenever asked.
struct FixedClock final : Clock {
  TimeOfDay timeOfDay() override { return {12, 0, 0, 0}; }
};

// The break flag as the terminal's signal handlers would raise it.
struct TestBreak final : BreakFlag {
  bool raised() const override { return set; }
  bool set = false;
};

}  // namespace td::test
