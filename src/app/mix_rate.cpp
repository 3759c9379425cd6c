/*
 * Turns typed text into a mix rate in stages: a line is read, its first word cut out, parsed as a
 * number and checked against the bounds. A rejected entry brings the prompt back, and the caller's
 * variable is written only on success.
 */
#include "app/mix_rate.h"

#include <limits>
#include <string>

namespace td {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  // Also refuses digits too large for the base, such as 'a' (10) in a decimal entry.
  return v < base ? v : -1;
}

constexpr std::string_view kPrompt = "Enter Mix-Rate (5000-14000Hz): ";

}  // namespace

std::optional<std::int64_t> ParseEntryNumber(std::string_view entry) {
  bool negative = false;
  if (!entry.empty() && (entry.front() == '+' || entry.front() == '-')) {
    negative = entry.front() == '-';
    entry.remove_prefix(1);
  }
  int base = 10;
  // The sign comes before the '$': "-$10" is -16, and "$1388" is 5000.
  if (!entry.empty() && entry.front() == '$') {
    base = 16;
    entry.remove_prefix(1);
  }
  // A lone sign or '$' has no digits and is no number.
  if (entry.empty()) return std::nullopt;
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 16 - 16;
  std::int64_t value = 0;
  for (char c : entry) {
    const int d = DigitValue(c, base);
    if (d < 0) return std::nullopt;
    // Below the limit, one more step cannot overflow even in base 16. Past it the value stays put,
    // but later characters are still checked.
    if (value < kLimit) value = value * base + d;  // saturates far above 14000
  }
  return negative ? -value : value;
}

std::string_view FirstEntry(std::string_view line) {
  std::size_t begin = 0;
  while (begin < line.size() && IsBlank(line[begin])) ++begin;
  std::size_t end = begin;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  return line.substr(begin, end - begin);
}

std::optional<std::int16_t> MixRateFromEntry(std::string_view entry) {
  const std::optional<std::int64_t> value = ParseEntryNumber(entry);
  if (!value || *value < kMinMixRate || *value > kMaxMixRate) return std::nullopt;
  return static_cast<std::int16_t>(*value);
}

HostResult ReadMixRate(Console& console, std::int16_t& mixRate) {
  for (;;) {
    console.writePrompt(kPrompt, Console::Answer::Line);
    std::string line;
    // Points into the line's buffer, so it is valid only until the next read changes that line.
    std::string_view entry;
    // Blank lines: reading goes on on the next line, with no new prompt.
    do {
      if (HostResult error = console.readLine(line)) return error;
      entry = FirstEntry(line);
    } while (entry.empty());
    if (const auto rate = MixRateFromEntry(entry)) {
      mixRate = *rate;
      return std::nullopt;
    }
  }
}

}  // namespace td
