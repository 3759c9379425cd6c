// The mix-rate dialogue of the start-up: the prompt, the entry, its bounds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/platform.h"

namespace td {

inline constexpr std::int16_t kMinMixRate = 5000;
inline constexpr std::int16_t kMaxMixRate = 14000;

// The value of an entry if it is a number: an optional '+' or '-', then
// decimal digits or '$' and hexadecimal digits. Values beyond the int64
// range are saturated, which is enough to compare them with the bounds.
std::optional<std::int64_t> ParseEntryNumber(std::string_view entry);

// The first run of non-blank characters of `line`; empty when the line is
// blank.
std::string_view FirstEntry(std::string_view line);

// The mix rate an entry stands for, if it is a number within 5000..14000.
std::optional<std::int16_t> MixRateFromEntry(std::string_view entry);

// Called by the main routine unless "No sound" was chosen: prompts and reads
// lines until an entry is accepted, then stores it. Blank lines are skipped
// without a new prompt; the rest of a line after its entry is dropped. An
// error only when the console fails.
HostResult ReadMixRate(Console& console, std::int16_t& mixRate);

}  // namespace td
