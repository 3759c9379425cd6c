// Capture files: talldrifter-0001.png, talldrifter-0002.wav, ... numbered
// so that no capture ever overwrites a file, in one sequence across every
// kind and every folder the captures go to: the newest capture has the
// highest number.
#pragma once

#include <string>
#include <vector>

#include "errors/host_error.h"

namespace td::capture {

class NumberedFiles {
 public:
  // `folders`: every folder a capture may go to (the pictures' and the
  // recordings' folder, or the current directory alone).
  explicit NumberedFiles(std::vector<std::string> folders) : folders_(std::move(folders)) {}

  // In `folder` (one of the folders, created with its parents if missing),
  // creates the next name with this ending: a number above every
  // talldrifter-NNNN file in the folders and above every number this
  // object gave before. When `companion` is not empty, the same number
  // with that suffix is created too (e.g. "-scanlines.png"). Each file is
  // created new (O_EXCL), so that another program's or another capture's
  // file is never touched, and left empty for the writer to fill.
  HostResult create(const std::string& folder, const std::string& ending, std::string& path,
                    const std::string& companion, std::string& companionPath);
  HostResult create(const std::string& folder, const std::string& ending, std::string& path) {
    std::string unused;
    return create(folder, ending, path, "", unused);
  }

 private:
  // The highest number of a talldrifter-NNNN file in the folders, 0 for none.
  unsigned highestTaken() const;

  std::vector<std::string> folders_;
  unsigned next_ = 1;  // no lower number is free
};

// The number of a capture file's name ("talldrifter-0012.png",
// "talldrifter-0012-scanlines.png": 12), 0 when the name is not one.
unsigned CaptureNumber(const std::string& name);

}  // namespace td::capture
