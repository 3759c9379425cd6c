#include "host/terminal/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace td::terminal {

namespace {

constexpr const char* kNullDevice = "/dev/null";

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

void OpenMissingStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (IsOpen(fd)) continue;
    // The lowest free number: `fd` itself, as the ones below it are open.
    const int opened = open(kNullDevice, fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

bool StandardInputIsNull() {
  struct stat input {};
  struct stat null {};
  return fstat(0, &input) == 0 && stat(kNullDevice, &null) == 0 && S_ISCHR(input.st_mode) &&
         input.st_rdev == null.st_rdev;
}

}  // namespace td::terminal
