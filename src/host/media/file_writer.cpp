/*
 * Wraps a C stream and turns errno into a HostError kept in error_, which open clears and which
 * makes later writes return at once.
 */
#include "host/media/file_writer.h"

#include <cassert>
#include <cerrno>
#include <cstring>

namespace td::media {

FileWriter::~FileWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

HostResult FileWriter::fail(int error) {
  if (!error_) error_ = HostError{path_ + ": " + std::strerror(error)};
  return error_;
}

HostResult FileWriter::open(const std::string& path) {
  assert(file_ == nullptr);
  path_ = path;
  error_.reset();
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return fail(errno);
  return std::nullopt;
}

HostResult FileWriter::write(std::string_view bytes) {
  if (error_ || file_ == nullptr) return error_;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return fail(errno);
  return std::nullopt;
}

HostResult FileWriter::close() {
  // A repeated close returns the same result again.
  if (file_ == nullptr) return error_;
  // fclose flushes what the buffer still holds: on a full disk the last
  // piece fails only here.
  if (std::fflush(file_) != 0) fail(errno);
  // Closed even when the flush failed, since fclose also releases the stream. Clearing file_ then
  // keeps the destructor from closing it twice.
  if (std::fclose(file_) != 0) fail(errno);
  file_ = nullptr;
  return error_;
}

}  // namespace td::media
