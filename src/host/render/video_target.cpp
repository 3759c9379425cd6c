/*
 * Rules out a bad name first, then looks at what stat() finds there: a regular file needs `force`,
 * while a FIFO is opened at once and its descriptor stays in fifo_ until the destructor closes it.
 */
#include "host/render/video_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/media/video_encoder.h"

namespace td::render {

VideoTarget::~VideoTarget() {
  if (fifo_ >= 0) ::close(fifo_);
}

HostResult VideoTarget::check(const std::string& path, bool force) {
  if (path.empty()) return HostError{"--video: the file name is empty", kExitUsage};
  if (!media::ContainerFor(path)) {
    return HostError{"--video: the name must end in .mkv, .mp4, .webm or .webp", kExitUsage};
  }
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;  // a new file
  if (S_ISFIFO(status.st_mode)) {
    // O_NONBLOCK makes the open fail with ENXIO when nobody reads the FIFO, instead of waiting for
    // a reader.
    fifo_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo_ < 0 && errno == ENXIO) return HostError{path + ": a FIFO with no reader", kExitFailure};
    if (fifo_ < 0) return HostError{path + ": " + std::strerror(errno), kExitFailure};
    return std::nullopt;
  }
  if (S_ISREG(status.st_mode) && !force) {
    return HostError{"--video: " + path + " exists; give --force to replace it", kExitUsage};
  }
  return std::nullopt;
}

}  // namespace td::render
