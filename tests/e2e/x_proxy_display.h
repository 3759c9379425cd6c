// What the tests' X proxies share: a display of their own in front of the
// X server named in DISPLAY, whose connections they forward.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace x_proxy {

inline std::string g_socket, g_lock;  // removed at the end

inline void Cleanup() {
  if (!g_socket.empty()) unlink(g_socket.c_str());
  if (!g_lock.empty()) unlink(g_lock.c_str());
}

inline void OnSignal(int) {
  Cleanup();
  _exit(0);
}

inline int Connect(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline bool WriteAll(int to, const char* data, std::size_t n) {
  for (std::size_t done = 0; done < n;) {
    const ssize_t w = write(to, data + done, n - done);
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

// Bytes from one socket to the other until either side ends.
inline void Pump(int from, int to) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n <= 0 || !WriteAll(to, buffer, static_cast<std::size_t>(n))) break;
  }
  shutdown(from, SHUT_RDWR);
  shutdown(to, SHUT_RDWR);
}

// By main, first: the socket of the X server in DISPLAY in `upstream`; a
// free display number from `first` on, claimed as X servers claim one
// (its lock file), listened on, and printed on standard output's first
// line; both files go on SIGTERM and SIGINT. The listening socket, or -1
// after a line on standard error that begins with `name`.
inline int ListenAsDisplay(const char* name, int first, std::string& upstream) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] != ':') {
    std::fprintf(stderr, "%s: DISPLAY must name a local display (:N)\n", name);
    return -1;
  }
  upstream = "/tmp/.X11-unix/X" + std::string(display + 1).substr(0, std::strcspn(display + 1, "."));

  int number = -1;
  for (int n = first; n < first + 100 && number < 0; ++n) {
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (fd < 0) continue;
    char pid[16];
    const int len = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
    [[maybe_unused]] const ssize_t written = write(fd, pid, static_cast<std::size_t>(len));
    close(fd);
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
    if (access(path.c_str(), F_OK) == 0) {
      unlink(lock.c_str());
      continue;
    }
    g_lock = lock;
    g_socket = path;
    number = n;
  }
  if (number < 0) {
    std::fprintf(stderr, "%s: no free display number\n", name);
    return -1;
  }
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);

  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", g_socket.c_str());
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 64) != 0) {
    std::fprintf(stderr, "%s: listen: %s\n", name, std::strerror(errno));
    Cleanup();
    return -1;
  }
  std::printf("%d\n", number);
  std::fflush(stdout);
  return listener;
}

}  // namespace x_proxy
