/*
 * Finds the running program's folder by reading the /proc/self/exe link and cutting the path after
 * its last slash.
 */
#include "host/program_folder.h"

#include <unistd.h>

#include <vector>

namespace td {

std::string ProgramFolder() {
  std::vector<char> path(4096);
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length comes from n.
  std::string exe(path.data(), static_cast<std::size_t>(n));
  const auto slash = exe.rfind('/');
  return slash == std::string::npos ? std::string{} : exe.substr(0, slash + 1);
}

}  // namespace td
