// Test helpers: a frame sink that keeps copies, and a machine in mode 13h
// with a DAC in which every index has its own colour.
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

}  // namespace td::test
