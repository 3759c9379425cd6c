// An X display that resets as an X server does when its last client
// leaves (Xorg's and Xvfb's default), only for longer: a new display in
// front of the one in DISPLAY, whose connections it forwards; once the
// last of them has closed, every connection that comes within the next
// RESET_MS milliseconds is closed before its setup reply, as the server's
// reset closes the clients that connected while it ran.
//
//   x_reset_proxy RESET_MS
// Prints the new display's number on its first line once it accepts
// connections, and serves until killed (SIGTERM).
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::string g_socket, g_lock;  // removed at the end

void Cleanup() {
  if (!g_socket.empty()) unlink(g_socket.c_str());
  if (!g_lock.empty()) unlink(g_lock.c_str());
}

void OnSignal(int) {
  Cleanup();
  _exit(0);
}

int Connect(const std::string& path) {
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

// Bytes from one socket to the other until either side ends.
void Pump(int from, int to) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(to, buffer + done, static_cast<std::size_t>(n - done));
      if (w <= 0) goto end;
      done += w;
    }
  }
end:
  shutdown(from, SHUT_RDWR);
  shutdown(to, SHUT_RDWR);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x_reset_proxy RESET_MS\n");
    return 2;
  }
  const auto reset = std::chrono::milliseconds(std::atoi(argv[1]));
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] != ':') {
    std::fprintf(stderr, "x_reset_proxy: DISPLAY must name a local display (:N)\n");
    return 1;
  }
  const std::string upstream = "/tmp/.X11-unix/X" + std::string(display + 1).substr(0, std::strcspn(display + 1, "."));

  // A free display number, claimed as X servers claim one: its lock file.
  int number = -1;
  for (int n = 600; n < 700 && number < 0; ++n) {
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
    std::fprintf(stderr, "x_reset_proxy: no free display number\n");
    return 1;
  }
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);

  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", g_socket.c_str());
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 64) != 0) {
    std::perror("x_reset_proxy: listen");
    Cleanup();
    return 1;
  }
  std::printf("%d\n", number);
  std::fflush(stdout);

  std::mutex mutex;
  int clients = 0;
  Clock::time_point resetEnds{};
  for (;;) {
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    {
      std::lock_guard lock(mutex);
      if (clients == 0 && Clock::now() < resetEnds) {
        close(client);  // connected while the server resets
        continue;
      }
      ++clients;
    }
    const int server = Connect(upstream);
    if (server < 0) {
      close(client);
      std::lock_guard lock(mutex);
      --clients;
      continue;
    }
    std::thread([client, server, reset, &mutex, &clients, &resetEnds] {
      std::thread back(Pump, server, client);
      Pump(client, server);
      back.join();
      close(client);
      close(server);
      std::lock_guard lock(mutex);
      if (--clients == 0) resetEnds = Clock::now() + reset;
    }).detach();
  }
}
