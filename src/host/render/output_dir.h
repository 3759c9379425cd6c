// The files of a run in its --out directory, and making the directory
// ready, so that a run never leaves an earlier run's frames mixed in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/host_error.h"

namespace td::render {

inline constexpr std::string_view kFramesCsv = "frames.csv";
inline constexpr std::string_view kConsoleTxt = "console.txt";
inline constexpr std::string_view kAudioWav = "audio.wav";

// "NNNNNN.png": the frame number, at least six digits.
std::string FramePngName(std::uint64_t frame);

// Whether a file of that name is one that a run writes, or one of those
// under its unfinished name (unfinished_files.h).
bool IsRunOutput(std::string_view fileName);

// Called by the renderer's main before the run. Creates `dir` when it is
// missing. An existing directory must be empty, unless `force`: then the
// regular files of a run's names (an earlier run's) are deleted first, and
// everything else stays. Errors with exit code 2 for a directory that cannot be used as
// asked (no name, not a directory, not empty), 1 when the system fails.
HostResult PrepareOutputDir(const std::string& dir, bool force);

}  // namespace td::render
