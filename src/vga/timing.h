// The beam clock of the VGA in mode 13h: dots, lines and frames, and the
// frame period they give (70.086 Hz), for the card and for whatever paces
// or counts frames in real time.
#pragma once

#include <cstdint>
#include <numeric>

#include "bus/video_memory.h"

namespace td {

// Standard mode 13h timing (the BIOS CRTC table: vertical total 449, display
// end 399, blank start 0x196, retrace start 0x19C, retrace end 0x19E, blank
// end 0xB9). A line starts with its left border.
namespace vga_timing {
inline constexpr double kDotClockHz = 25'175'000.0;
inline constexpr std::uint32_t kDotsPerLine = 800;
inline constexpr std::uint32_t kLinesPerFrame = 449;
inline constexpr std::uint32_t kDotsPerFrame = kDotsPerLine * kLinesPerFrame;
inline constexpr double kFrameRateHz = kDotClockHz / kDotsPerFrame;  // 70.086
inline constexpr std::uint32_t kVisibleLines = 400;
inline constexpr std::uint32_t kBlankStartLine = 406;  // after the bottom border
inline constexpr std::uint32_t kRetraceStartLine = 412;
inline constexpr std::uint32_t kRetraceEndLine = 414;  // exclusive
inline constexpr std::uint32_t kTopBorderLine = 441;   // blank end
inline constexpr std::uint32_t kLeftBorderDots = 8;
inline constexpr std::uint32_t kDotsPerPixel = 2;
inline constexpr std::uint32_t kActiveDots = kDotsPerPixel * bus::mode13h::kWidth;
inline constexpr std::uint32_t kRightBorderDots = 8;

// One frame in nanoseconds as the exact fraction kFramePeriodNumNs /
// kFramePeriodDen, in lowest terms: 359,200 dots / 25,175,000 Hz =
// 14,368,000,000 / 1,007 ns.
inline constexpr std::int64_t kDotClockHzWhole = static_cast<std::int64_t>(kDotClockHz);
inline constexpr std::int64_t kFramePeriodGcd =
    std::gcd(std::int64_t{kDotsPerFrame} * 1'000'000'000, kDotClockHzWhole);
inline constexpr std::int64_t kFramePeriodNumNs =
    std::int64_t{kDotsPerFrame} * 1'000'000'000 / kFramePeriodGcd;
inline constexpr std::int64_t kFramePeriodDen = kDotClockHzWhole / kFramePeriodGcd;
static_assert(kFramePeriodNumNs == 14'368'000'000 && kFramePeriodDen == 1'007);
}  // namespace vga_timing

}  // namespace td
