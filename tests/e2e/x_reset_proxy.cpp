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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "x_proxy_display.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x_reset_proxy RESET_MS\n");
    return 2;
  }
  const auto reset = std::chrono::milliseconds(std::atoi(argv[1]));
  std::string upstream;
  const int listener = x_proxy::ListenAsDisplay("x_reset_proxy", 600, upstream);
  if (listener < 0) return 1;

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
    const int server = x_proxy::Connect(upstream);
    if (server < 0) {
      close(client);
      std::lock_guard lock(mutex);
      --clients;
      continue;
    }
    std::thread([client, server, reset, &mutex, &clients, &resetEnds] {
      std::thread back(x_proxy::Pump, server, client);
      x_proxy::Pump(client, server);
      back.join();
      close(client);
      close(server);
      std::lock_guard lock(mutex);
      if (--clients == 0) resetEnds = Clock::now() + reset;
    }).detach();
  }
}
