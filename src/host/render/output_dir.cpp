/*
 * Names a run's files and makes its output directory ready. PrepareOutputDir creates a missing
 * directory, or walks an existing one and sorts its entries with IsRunOutput, which must therefore
 * recognise the names that FramePngName makes. Without force any entry makes it refuse; with force
 * the run's own regular files are removed during the walk.
 */
#include "host/render/output_dir.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/media/unfinished_files.h"

namespace td::render {

namespace fs = std::filesystem;

std::string FramePngName(std::uint64_t frame) {
  char name[32];
  // The width pads but does not cut: frame 42 gives 000042.png and frame 1234567 gives
  // 1234567.png.
  std::snprintf(name, sizeof name, "%06" PRIu64 ".png", frame);
  return name;
}

// The recursion judges what follows the second hyphen of an unfinished name by the same rules as a
// finished one.
bool IsRunOutput(std::string_view name) {
  // A run's file under its unfinished name, left by a run that was killed.
  if (media::IsUnfinishedName(name)) return IsRunOutput(name.substr(name.find('-', name.find('-') + 1) + 1));
  if (name == kFramesCsv || name == kConsoleTxt || name == kAudioWav) return true;
  constexpr std::string_view kPng = ".png";
  if (!name.ends_with(kPng)) return false;
  const std::string_view digits = name.substr(0, name.size() - kPng.size());
  return digits.size() >= 6 && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

HostResult PrepareOutputDir(const std::string& dir, bool force) {
  if (dir.empty()) return HostError{"--out: the directory name is empty", kExitUsage};
  std::error_code ec;
  const fs::file_status status = fs::status(dir, ec);
  // Tested before ec, since a missing path can set ec as well.
  if (status.type() == fs::file_type::not_found) {
    // create_directories also returns false when the directory is already there, so only ec tells
    // a failure.
    if (!fs::create_directories(dir, ec) && ec) return HostError{dir + ": " + ec.message()};
    return std::nullopt;
  }
  if (ec) return HostError{dir + ": " + ec.message()};
  if (status.type() != fs::file_type::directory) {
    return HostError{"--out: " + dir + " is not a directory", kExitUsage};
  }
  bool others = false;
  bool earlierRun = false;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    // A run writes regular files; a link or a device of such a name was put
    // there on purpose, stays, and is written through.
    const bool ours = IsRunOutput(entry.path().filename().string()) &&
                      entry.symlink_status(ec).type() == fs::file_type::regular;
    (ours ? earlierRun : others) = true;
    if (force && ours && !fs::remove(entry.path(), ec) && ec) {
      return HostError{entry.path().string() + ": " + ec.message()};
    }
  }
  if (ec) return HostError{dir + ": " + ec.message()};
  if (!force && (earlierRun || others)) {
    return HostError{"--out: " + dir +
                         " is not empty; give --force to write into it, replacing an earlier "
                         "run's files",
                     kExitUsage};
  }
  return std::nullopt;
}

}  // namespace td::render
