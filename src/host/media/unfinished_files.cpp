/*
 * Gives a file its final name only once it is whole. WritePathFor() picks the name to write under,
 * add() registers it, and finish() renames it or abandon() deletes it. When the write path equals
 * the final one, nothing is registered, renamed or deleted. removeAll() deletes whatever is still
 * registered and makes later add() calls return false.
 */
#include "host/media/unfinished_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace td::media {

namespace {

constexpr std::string_view kPrefix = ".unfinished-";

}  // namespace

std::string UnfinishedName(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // With process ID 77, "/v/a.mp4" becomes "/v/.unfinished-77-a.mp4".
  return folder + std::string(kPrefix) + std::to_string(::getpid()) + "-" + name;
}

bool IsUnfinishedName(std::string_view name) {
  if (!name.starts_with(kPrefix)) return false;
  name.remove_prefix(kPrefix.size());
  const auto dash = name.find('-');
  // Digits, a dash and a non-empty rest must follow the prefix: "77-a.mp4" passes, while "-a.mp4",
  // "77-" and "x7-a.mp4" do not.
  return dash != 0 && dash != std::string_view::npos && dash + 1 < name.size() &&
         name.substr(0, dash).find_first_not_of("0123456789") == std::string_view::npos;
}

std::string WritePathFor(const std::string& path) {
  struct stat status {};
  // lstat() looks at a link itself, not its target, so a link to a regular file is still written
  // through. A path that does not exist yet gets an unfinished name.
  if (::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return path;
  return UnfinishedName(path);
}

bool UnfinishedFiles::add(const std::string& writePath, const std::string& finalPath) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  if (writePath != finalPath) paths_.insert(writePath);
  return true;
}

HostResult UnfinishedFiles::finish(const std::string& writePath, const std::string& finalPath) {
  std::lock_guard lock(mutex_);
  if (writePath == finalPath) return std::nullopt;
  paths_.erase(writePath);
  if (std::rename(writePath.c_str(), finalPath.c_str()) != 0) {
    // Saved first, because unlink() may overwrite errno.
    const int error = errno;
    ::unlink(writePath.c_str());
    return HostError{finalPath + ": " + std::strerror(error)};
  }
  return std::nullopt;
}

void UnfinishedFiles::abandon(const std::string& writePath, const std::string& finalPath) {
  std::lock_guard lock(mutex_);
  if (writePath == finalPath) return;
  paths_.erase(writePath);
  ::unlink(writePath.c_str());
}

void UnfinishedFiles::removeAll() {
  // Taken before mutex_: a writer inside hold() still needs mutex_ for add() and finish(), so the
  // opposite order would deadlock.
  std::unique_lock writers(writing_);
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (const std::string& path : paths_) ::unlink(path.c_str());
  paths_.clear();
}

HostError AsFinalName(HostError error, const std::string& writePath, const std::string& finalPath) {
  if (writePath != finalPath && error.message.starts_with(writePath)) {
    error.message.replace(0, writePath.size(), finalPath);
  }
  return error;
}

}  // namespace td::media
