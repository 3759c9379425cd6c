// Test harness for the effects: a machine in mode 13h as the main routine
// leaves it, a frame sink that records what each frame showed, sends key
// events at chosen frames and asks the effects to end after a number of
// frames, and a clock that the test sets.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

#include "assets/base_palette.h"
#include "display/display_ops.h"
#include "effects/scroller.h"
#include "effects/title_screen.h"
#include "machine/machine.h"

namespace td::test {

class SetClock final : public Clock {
 public:
  TimeOfDay timeOfDay() override {
    ++reads;
    return now;
  }
  TimeOfDay now{12, 34, 56, 78};
  int reads = 0;
};

struct FrameRecord {
  std::uint16_t startAddress = 0;
  std::uint16_t lineCompare = 0;
  PanelOrderTable order{};
  std::unique_ptr<Frame> frame;           // when pixels are kept
  std::vector<std::uint8_t> videoMemory;  // when pixels are kept
};

inline constexpr KeyEvent kEscDown{Key::Escape, true};
inline constexpr KeyEvent kEscUp{Key::Escape, false};

class Recorder final : public FrameSink {
 public:
  Recorder(Machine& machine, const ScrollerState* scroller, int quitAfterFrames, bool keepPixels)
      : machine_(machine), scroller_(scroller), quitAfter_(quitAfterFrames), keep_(keepPixels) {
    machine_.vga.setFrameSink(this);
  }
  ~Recorder() override { machine_.vga.setFrameSink(nullptr); }

  void frameDone(const Frame& frame) override {
    const int index = static_cast<int>(records.size());
    FrameRecord r;
    r.startAddress = frame.startAddress;
    r.lineCompare = frame.lineCompare;
    if (scroller_ != nullptr) r.order = scroller_->PanelOrder;
    if (keep_) {
      r.frame = std::make_unique<Frame>(frame);
      r.videoMemory.resize(65536);
      for (std::uint32_t i = 0; i < 65536; ++i) r.videoMemory[i] = machine_.vga.videoMemory(i);
    }
    records.push_back(std::move(r));
    if (onFrame) onFrame(index, frame);
    if (auto it = keys.find(index); it != keys.end()) {
      for (const KeyEvent& k : it->second) machine_.keyboard.keyEvent(k);
    }
    if (index + 1 >= quitAfter_) machine_.requestQuit();
  }

  std::map<int, std::vector<KeyEvent>> keys;
  std::vector<FrameRecord> records;
  // Called for every frame, after it is recorded, while the effect waits
  // for the retrace.
  std::function<void(int index, const Frame& frame)> onFrame;

 private:
  Machine& machine_;
  const ScrollerState* scroller_;
  int quitAfter_;
  bool keep_;
};

// Mode 13h, the base palette loaded, video memory all 0.
inline void EnterGraphics(Machine& machine) {
  machine.vga.enterMode13h();
  UploadBasePalette(machine);
}

// The pulse state as the title screen hands it on.
inline PulseState TitlePulse() {
  PulseState p;
  p.GreenPhase = std::numbers::pi / 2;
  p.RedPhase = std::numbers::pi / 2;
  UpdatePulseColour(p);
  return p;
}

// Moves the beam just past a retrace. A scroller started from here with a
// Recorder attached afterwards has record k (k >= 1) show the frame that its
// k-th iteration set up; record 0 is the frame before.
inline void AlignAfterRetrace(Machine& machine) {
  WaitVerticalRetrace(machine);
  machine.vga.advance(10 * 800);
}

}  // namespace td::test
