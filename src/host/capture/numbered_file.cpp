#include "host/capture/numbered_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace td::capture {

namespace {

// 0: created; else the errno.
int CreateNew(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

}  // namespace

HostResult NumberedFiles::create(const std::string& ending, std::string& path,
                                 const std::string& companion, std::string& companionPath) {
  for (;; ++next_) {
    char stem[32];
    std::snprintf(stem, sizeof stem, "/talldrifter-%04u", next_);
    const std::string base = directory_ + stem;
    path = base + ending;
    int err = CreateNew(path);
    if (err == EEXIST) continue;
    if (err != 0) return HostError{path + ": " + std::strerror(err), 1};
    if (!companion.empty()) {
      companionPath = base + companion;
      err = CreateNew(companionPath);
      if (err != 0) {
        ::unlink(path.c_str());
        if (err == EEXIST) continue;
        return HostError{companionPath + ": " + std::strerror(err), 1};
      }
    }
    ++next_;
    return std::nullopt;
  }
}

}  // namespace td::capture
