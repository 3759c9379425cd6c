// A host failure and the programs' exit codes: the vocabulary every layer
// that meets the system (the demo's platform interfaces, the file writers,
// the captures, the renderer) reports in. It sits below the demo so that a
// file writer can report without linking it.
#pragma once

#include <optional>
#include <string>

namespace td {

// A host failure, carried back as a value to the one exit path of the
// program (the main routine, or the renderer's main), which then shuts the
// host down in order.
struct HostError {
  std::string message;  // for standard error, without a line end
  int exitCode = 1;
};
using HostResult = std::optional<HostError>;  // empty: success

// The programs' exit codes: the normal end, a failure (a bad player status,
// a host error), a break.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitBreak = 130;  // 128 + SIGINT, as shells report it
inline constexpr int kExitUsage = 2;    // talldrifter-render: a bad command line

}  // namespace td
