/*
 * Picks the capture folders in two steps: FindCaptureStart gathers the facts from the process, and
 * ChooseCaptureFolders turns them into paths without asking the system anything, so its result
 * depends on its argument alone. UserDir reads the text of user-dirs.dirs for the second step. The
 * chosen folders are not created or checked here.
 */
#include "host/capture/capture_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace td::capture {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The value between double quotes, with the shell's backslash escapes
// inside them undone; none when it is not quoted so.
std::optional<std::string> Unquote(std::string_view value) {
  // The size test is needed because a lone quote is both front and back, and would pass as a
  // quoted value.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
  value = value.substr(1, value.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // A bare quote inside the value refuses it; an escaped one is consumed together with its
    // backslash below and never reaches this test.
    if (c == '"') return std::nullopt;
    if (c == '\\' && i + 1 < value.size()) c = value[++i];
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::optional<std::string> UserDir(std::string_view userDirs, std::string_view key,
                                   const std::string& home) {
  std::optional<std::string> found;
  while (!userDirs.empty()) {
    const std::size_t end = userDirs.find('\n');
    std::string_view line = Trim(userDirs.substr(0, end));
    // Without a final newline the rest is the line; npos + 1 would wrap to 0, remove nothing and
    // loop forever.
    userDirs.remove_prefix(end == std::string_view::npos ? userDirs.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || Trim(line.substr(0, equals)) != key) continue;
    const std::optional<std::string> value = Unquote(Trim(line.substr(equals + 1)));
    // A malformed line is passed over, so a value found earlier stays.
    if (!value) continue;
    // "$HOME" is the only expansion the convention allows.
    constexpr std::string_view kHome = "$HOME";
    // With home /home/u, $HOME/Pics gives /home/u/Pics; $HOMES/Pics fails the slash test and, not
    // starting with a slash, is ignored.
    if (value->compare(0, kHome.size(), kHome) == 0 &&
        (value->size() == kHome.size() || (*value)[kHome.size()] == '/')) {
      if (home.empty()) continue;
      found = home + value->substr(kHome.size());
    } else if (!value->empty() && value->front() == '/') {
      found = *value;
    }
    // A later line of the same key wins, as in the shell.
  }
  return found;
}

CaptureFolders ChooseCaptureFolders(const CaptureStart& start) {
  if ((start.currentWritable && start.terminal) || start.home.empty()) return {".", "."};
  const std::string none;
  const std::string& dirs = start.userDirs ? *start.userDirs : none;
  // Each key falls back by itself, so a file that names one folder still counts.
  return {UserDir(dirs, "XDG_PICTURES_DIR", start.home).value_or(start.home + "/Pictures"),
          UserDir(dirs, "XDG_VIDEOS_DIR", start.home).value_or(start.home + "/Videos")};
}

CaptureStart FindCaptureStart() {
  CaptureStart start;
  // AT_EACCESS checks with the effective user and group, the ones that apply when files are
  // created.
  start.currentWritable = ::faccessat(AT_FDCWD, ".", W_OK, AT_EACCESS) == 0;
  start.terminal = ::isatty(0) == 1 || ::isatty(1) == 1 || ::isatty(2) == 1;
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    start.home = home;
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr &&
             entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    start.home = entry->pw_dir;
  }
  while (start.home.size() > 1 && start.home.back() == '/') start.home.pop_back();
  std::string config;
  // A relative path is treated as unset.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else if (!start.home.empty()) {
    config = start.home + "/.config";
  }
  if (!config.empty()) {
    std::ifstream file(config + "/user-dirs.dirs");
    if (file) {
      std::ostringstream text;
      text << file.rdbuf();
      start.userDirs = text.str();
    }
  }
  return start;
}

}  // namespace td::capture
