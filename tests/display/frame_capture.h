// Test helpers: a frame sink that keeps copies, one that logs what it saw,
// and a machine in mode 13h with a DAC in which every index has its own
// colour.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "display/display_ops.h"
#include "vga/frame.h"
#include "vga/vga.h"

namespace td::test {

class FrameCapture final : public FrameSink {
 public:
  void frameDone(const Frame& frame) override { frames.push_back(std::make_unique<Frame>(frame)); }
  const Frame& last() const { return *frames.back(); }
  std::vector<std::unique_ptr<Frame>> frames;
};

// What a sink saw of a frame: its number, when it came (time and beam),
// and a digest of its pixels and changed rows. Two cards that must behave
// alike log the same calls.
struct SinkCall {
  std::uint64_t number;
  std::uint64_t elapsed;
  std::uint32_t beam;
  std::uint64_t digest;
  friend bool operator==(const SinkCall&, const SinkCall&) = default;
};

class CallLog final : public FrameSink {
 public:
  explicit CallLog(const Vga& vga) : vga_(vga) {}
  void frameDone(const Frame& frame) override {
    std::uint64_t digest = 1469598103934665603u;  // FNV-1a
    for (std::uint32_t p : frame.pixels) digest = (digest ^ p) * 1099511628211u;
    for (std::uint8_t c : frame.changedRows) digest = (digest ^ c) * 1099511628211u;
    calls.push_back({frame.number, vga_.elapsedDots(),
                     vga_.beamLine() * vga_timing::kDotsPerLine + vga_.beamDot(), digest});
  }
  std::vector<SinkCall> calls;

 private:
  const Vga& vga_;
};

// Index i gets (i & 63, i >> 2, 0): distinct for all 256 indices.
inline Rgb6 DistinctColour(int i) {
  return {static_cast<std::uint8_t>(i & 63), static_cast<std::uint8_t>(i >> 2), 0};
}

inline void LoadDistinctPalette(bus::Bus& bus) {
  for (int i = 0; i < 256; ++i) {
    const Rgb6 c = DistinctColour(i);
    SetDacColor(bus, static_cast<std::uint8_t>(i), c.r, c.g, c.b);
  }
}

// A card as the tests start it: frames to `sink`, mode 13h, the distinct
// palette.
inline void StartWithDistinctPalette(Vga& vga, FrameSink& sink) {
  vga.setFrameSink(&sink);
  vga.enterMode13h();
  LoadDistinctPalette(vga);
}

// Runs the beam on until one more frame has been handed to the sink.
inline void RunToNextFrame(Vga& vga, const FrameCapture& capture) {
  const std::size_t before = capture.frames.size();
  while (capture.frames.size() == before) vga.advance(800);
}

// Runs the beam on to (line, dot) of the frame after its position.
inline void MoveBeamTo(Vga& vga, std::uint32_t line, std::uint32_t dot) {
  const std::uint32_t now = vga.beamLine() * vga_timing::kDotsPerLine + vga.beamDot();
  const std::uint32_t to = line * vga_timing::kDotsPerLine + dot;
  vga.advance((to + vga_timing::kDotsPerFrame - now) % vga_timing::kDotsPerFrame);
}

}  // namespace td::test
