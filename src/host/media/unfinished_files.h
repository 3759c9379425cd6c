// Files that appear under their final names only when whole. Each is
// written under a hidden name in the same folder and renamed at the end (a
// rename within one file system replaces the name at once), so that a run
// ended at any moment, by SIGKILL or a power cut too, never leaves a
// half-written file under a name the user asked for. A name that is
// already something else than a regular file (a link, a FIFO, a device,
// put there on purpose) is written through instead.
#pragma once

#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "errors/host_error.h"

namespace td::media {

// ".unfinished-PID-NAME" in the folder of `path` (NAME its file name): the
// ending stays, as the video writer picks its container by it.
std::string UnfinishedName(const std::string& path);
// Whether a file name (without its folder) has the form of one.
bool IsUnfinishedName(std::string_view fileName);

// Where to write what is to end up under `path`: its unfinished name, or
// `path` itself when that is there already and not a regular file.
std::string WritePathFor(const std::string& path);

// The files being written under unfinished names, so that a second break
// can remove them all at once. Used by every thread that writes one (the
// renderer's frame sink, the PNG workers) and by the signal thread.
class UnfinishedFiles {
 public:
  // Before `writePath` is created; nothing when it is the final name
  // itself. False once removeAll() has run: then create nothing.
  bool add(const std::string& writePath, const std::string& finalPath);
  // The file is whole: renames it to its final name and forgets it. An
  // error names the final name and the system's reason.
  HostResult finish(const std::string& writePath, const std::string& finalPath);
  // The file cannot be finished: removes it (an unfinished name only) and
  // forgets it.
  void abandon(const std::string& writePath, const std::string& finalPath);
  // Removes every file still registered and refuses new ones, after the
  // writers that hold() one have let go.
  void removeAll();
  // Held by a writer while it creates, writes and renames a short-lived
  // file, so that removeAll() never misses one that is being created.
  std::shared_lock<std::shared_mutex> hold() { return std::shared_lock(writing_); }

 private:
  std::shared_mutex writing_;
  std::mutex mutex_;
  std::set<std::string> paths_;
  bool closed_ = false;
};

// A writer's message about `writePath` ("PATH: reason") as about the final
// name the user knows.
HostError AsFinalName(HostError error, const std::string& writePath, const std::string& finalPath);

}  // namespace td::media
