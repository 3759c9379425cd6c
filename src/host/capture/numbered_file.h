// Capture files: talldrifter-0001.png, talldrifter-0002.wav, ... in one
// directory, numbered so that no capture ever overwrites a file.
#pragma once

#include <string>

#include "errors/host_error.h"

namespace td::capture {

class NumberedFiles {
 public:
  explicit NumberedFiles(std::string directory) : directory_(std::move(directory)) {}

  // Creates the first free name with this ending (and, when `companion` is
  // not empty, the same number with that suffix too, e.g. "-scanlines.png"),
  // each created new (O_EXCL), so that another program's or another
  // capture's file is never touched. The files are left empty for the
  // writer to fill.
  HostResult create(const std::string& ending, std::string& path, const std::string& companion,
                    std::string& companionPath);
  HostResult create(const std::string& ending, std::string& path) {
    std::string unused;
    return create(ending, path, "", unused);
  }

  const std::string& directory() const { return directory_; }

 private:
  std::string directory_;
  unsigned next_ = 1;  // no lower number is free
};

}  // namespace td::capture
