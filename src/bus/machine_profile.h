// How long the emulated machine's bus cycles take, in VGA dot-clock ticks
// (25.175 MHz, 39.7 ns). Every port access and video-memory write moves the
// beam on by one of these costs, so what the program does lands on the scan
// line where a real machine would have done it.
#pragma once

#include <cstdint>

namespace td::bus {

struct MachineProfile {
  // An OUT to a VGA port, with the procedure call around it: 60 dots, 2.4 us.
  // A PulseBackground sweep (1,024 OUTs) then takes 61,440 dots, 76.8 lines,
  // 2.44 ms: begun at the retrace (line 412), its rising half ends just
  // after line 0 and its falling half draws bands over the first 20 pixel
  // rows, near-white at the top fading to the plain colour.
  std::uint32_t portWriteDots = 60;
  // An IN (input status 1, the keyboard data port, a CRTC read): 20 dots,
  // 0.8 us; the step with which a retrace wait sees the retrace begin. It
  // divides both the frame (359,200 dots) and an OUT, so a loop that does
  // the same port work every frame sees the retrace at the same dot every
  // frame and its palette bands stand still.
  std::uint32_t portReadDots = 20;
  // One byte written to video memory with the loop around it: 14 dots,
  // 0.56 us. A 64,000-byte picture copy takes 896,000 dots, 2.49 frames:
  // the frame after the copy begins shows its top 124 rows, the next one
  // all of it.
  std::uint32_t videoWriteDots = 14;
};

// An early-1990s PC: a 386-class CPU with an 8-bit-wide ISA VGA card.
inline constexpr MachineProfile kIsaVgaProfile{};

}  // namespace td::bus
