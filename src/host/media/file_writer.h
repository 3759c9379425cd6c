// A plain file written in pieces (the renderer's frames.csv and
// console.txt), through the C library's buffer. Every failure, the final
// flush and close included, comes back as a value naming the file and the
// reason; the first one sticks, so a caller may check only close().
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "errors/host_error.h"

namespace td::media {

class FileWriter {
 public:
  FileWriter() = default;
  // Closes an open file without reporting; call close() to learn the result.
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Creates (or truncates) `path`.
  HostResult open(const std::string& path);
  HostResult write(std::string_view bytes);
  // Flushes and closes the file.
  HostResult close();

  bool isOpen() const { return file_ != nullptr; }

 private:
  HostResult fail(int error);

  std::FILE* file_ = nullptr;
  std::string path_;
  HostResult error_;
};

}  // namespace td::media
