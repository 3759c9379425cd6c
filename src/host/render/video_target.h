// The file --video names, checked before the run: an existing file is
// replaced only with --force, and a FIFO must have a reader (a writer's
// open would otherwise wait for one for ever).
#pragma once

#include <string>

#include "errors/host_error.h"

namespace td::render {

class VideoTarget {
 public:
  VideoTarget() = default;
  // Closes the FIFO held open, if any.
  ~VideoTarget();
  VideoTarget(const VideoTarget&) = delete;
  VideoTarget& operator=(const VideoTarget&) = delete;

  // Called by the renderer's main before the run. Errors with exit code 2
  // for a name that cannot be used as asked (empty, no known ending, an
  // existing file without `force`), 1 for a FIFO without a reader. A FIFO
  // is held open from here to the end of the run, so that its reader does
  // not see the end of the file before the video writer opens it.
  HostResult check(const std::string& path, bool force);

 private:
  int fifo_ = -1;
};

}  // namespace td::render
