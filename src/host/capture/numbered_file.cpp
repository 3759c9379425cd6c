/*
 * Gives each capture a number and reserves its file names by creating them empty.
 * NumberedFiles::create makes the folder, raises its counter above the numbers that highestTaken
 * finds on disk through CaptureNumber, then tries names upwards until the exclusive creation
 * succeeds. The scan only picks a starting point; the creation itself is what keeps an existing
 * file from being reused.
 */
#include "host/capture/numbered_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace td::capture {

namespace {

constexpr std::string_view kPrefix = "talldrifter-";

// 0: created; else the errno.
int CreateNew(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

// mkdir -p: 0, or the errno of the folder that could not be made.
int MakeFolders(const std::string& folder, std::string& failed) {
  struct stat st {};
  // An existing folder returns here, before any mkdir; a file of that name gives ENOTDIR.
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  // The search starts at 1 to skip a leading slash: /a/b makes /a, then /a/b. EEXIST is expected
  // for parents already there.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      failed = part;
      return errno;
    }
    if (slash == std::string::npos) return 0;
  }
}

}  // namespace

unsigned CaptureNumber(const std::string& name) {
  if (name.compare(0, kPrefix.size(), kPrefix) != 0) return 0;
  std::size_t i = kPrefix.size();
  unsigned long long number = 0;
  const std::size_t start = i;
  // At most nine digits are read, so the number and its successor fit an unsigned; a tenth digit
  // fails the separator test below and the name counts as none.
  while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - start < 9) {
    number = number * 10 + static_cast<unsigned>(name[i] - '0');
    ++i;
  }
  // Four digits at least, then the ending or the companion's suffix.
  if (i - start < 4 || i == name.size() || (name[i] != '.' && name[i] != '-')) return 0;
  return static_cast<unsigned>(number);
}

unsigned NumberedFiles::highestTaken() const {
  unsigned highest = 0;
  for (const std::string& folder : folders_) {
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened, such as one not made yet, adds no numbers.
    if (dir == nullptr) continue;
    while (const dirent* entry = ::readdir(dir)) {
      highest = std::max(highest, CaptureNumber(entry->d_name));
    }
    ::closedir(dir);
  }
  return highest;
}

HostResult NumberedFiles::create(const std::string& folder, const std::string& ending,
                                 std::string& path, const std::string& companion,
                                 std::string& companionPath) {
  std::string failed = folder;
  if (const int err = MakeFolders(folder, failed); err != 0) {
    return HostError{"cannot make the folder " + failed + ": " + std::strerror(err), 1};
  }
  // Another program (or this one, run again) may have added files since.
  next_ = std::max(next_, highestTaken() + 1);
  for (;; ++next_) {
    char stem[32];
    std::snprintf(stem, sizeof stem, "/talldrifter-%04u", next_);
    const std::string base = folder + stem;
    path = base + ending;
    int err = CreateNew(path);
    if (err == EEXIST) continue;
    if (err != 0) return HostError{path + ": " + std::strerror(err), 1};
    if (!companion.empty()) {
      companionPath = base + companion;
      err = CreateNew(companionPath);
      // The pair is taken whole or not at all: the first file is removed again before the next
      // number is tried or the error returned.
      if (err != 0) {
        ::unlink(path.c_str());
        if (err == EEXIST) continue;
        return HostError{companionPath + ": " + std::strerror(err), 1};
      }
    }
    // Moves past the number just used, so it is not given again even if its file is deleted.
    ++next_;
    return std::nullopt;
  }
}

}  // namespace td::capture
