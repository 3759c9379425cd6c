/*
 * Settles which module file a run plays and words the message for a run whose program ended
 * without playing it. FindModule takes a named file alone, or else tries the current directory and
 * then the installed data folder, and records in ModuleFile what it tried. ModuleFailure later
 * builds its text from that record without looking at the disk again.
 */
#include "host/render/module_file.h"

#include <filesystem>
#include <system_error>

#include "host/program_folder.h"

namespace td::render {

namespace fs = std::filesystem;

namespace {

constexpr const char* kModuleName = "ZEPSND.MOD";

// The error_code overload makes a failed query count as absent instead of throwing.
bool IsThere(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

}  // namespace

std::string InstalledDataFolder() {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  // TD_DATA_FROM_BIN is appended right after the folder's trailing slash; lexically_normal then
  // folds any .. by text alone, without following links.
  return fs::path(folder + TD_DATA_FROM_BIN).lexically_normal().string();
}

ModuleFile FindModule(const std::string& given, const std::string& installed) {
  // A named file is returned even when missing: falling back would play another module than the
  // one asked for.
  if (!given.empty()) return {given, IsThere(given), Absolute(given), true};
  std::error_code ec;
  const std::string here = fs::current_path(ec).string();
  if (IsThere(kModuleName)) return {kModuleName, true, Absolute(kModuleName)};
  if (installed.empty()) return {kModuleName, false, "the current directory (" + here + ")"};
  const std::string there = (fs::path(installed) / kModuleName).string();
  if (IsThere(there)) return {there, true, there};
  return {kModuleName, false,
          "the current directory (" + here + ") or the installed data folder (" + installed + ")"};
}

std::string ModuleFailure(std::int16_t status, const ModuleFile& module) {
  std::string what = status == kStatusNotAMod         ? "Not a mod"
                     : status == kStatusOutOfMemory   ? "Out of memory"
                     : status == kStatusAlreadyPlaying ? "Already playing"
                                                       : "status " + std::to_string(status);
  const std::string ended = "the program ended with \"" + what + "\": ";
  if (!module.found && module.given) return ended + "--module: there is no " + module.lookedIn;
  if (!module.found) {
    return ended + "no " + std::string(kModuleName) + " in " + module.lookedIn +
           "; give --module FILE";
  }
  if (status == kStatusNotAMod) return ended + module.lookedIn + " cannot be played as a module";
  return ended + "loading " + module.lookedIn;
}

}  // namespace td::render
