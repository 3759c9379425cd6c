// An X display whose server goes away at a window's opening or closing: a
// new display in front of the one in DISPLAY, whose connections it
// forwards, until one of its clients sends the REQUEST named: MapWindow
// (the last step of opening a window, after which the client waits for the
// server's word that it is shown) or DestroyWindow (closing it). That
// request never reaches the server: the proxy closes every connection at
// once and ends, as a killed X server would.
//
//   x_gone_proxy REQUEST
// Prints the new display's number on its first line once it accepts
// connections, and serves until the first REQUEST, or until killed.
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "x_proxy_display.h"

namespace {

using x_proxy::WriteAll;

// The client's side of the X protocol, request by request: the setup
// (12 bytes, then the authorisation's name and data, each padded to 4),
// then requests of a 4-byte header (opcode, a byte, a length in 4-byte
// units; a length of 0 is BIG-REQUESTS', in the next 4 bytes).
class ClientStream {
 public:
  explicit ClientStream(std::uint8_t last) : last_(last) {}

  enum class Step { Forwarded, Closed, Last };
  // Forwards `data` up to a request of the opcode `last`, of which nothing
  // is forwarded.
  Step forward(const char* data, std::size_t n, int to) {
    while (n > 0) {
      if (rest_ > 0) {
        const std::size_t k = n < rest_ ? n : rest_;
        if (!WriteAll(to, data, k)) return Step::Closed;
        rest_ -= k;
        data += k;
        n -= k;
        continue;
      }
      head_.push_back(*data++);
      --n;
      const std::size_t total = headed();
      if (total == 0) continue;
      if (setupDone_ && static_cast<std::uint8_t>(head_[0]) == last_) return Step::Last;
      if (!WriteAll(to, head_.data(), head_.size())) return Step::Closed;
      rest_ = total - head_.size();
      head_.clear();
      setupDone_ = true;
    }
    return Step::Forwarded;
  }

 private:
  std::uint32_t card(std::size_t at, std::size_t bytes) const {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      const auto b = static_cast<std::uint8_t>(head_[at + (bigEndian_ ? i : bytes - 1 - i)]);
      v = v << 8 | b;
    }
    return v;
  }
  // The whole size of what head_ begins, once head_ holds its header; else 0.
  std::size_t headed() {
    if (!setupDone_) {
      if (head_.size() < 12) return 0;
      bigEndian_ = head_[0] == 'B';
      const auto pad = [](std::uint32_t x) { return (x + 3) / 4 * 4; };
      return 12 + pad(card(6, 2)) + pad(card(8, 2));
    }
    if (head_.size() < 4) return 0;
    const std::uint32_t units = card(2, 2);
    if (units != 0) return std::size_t{units} * 4;
    if (head_.size() < 8) return 0;
    return std::size_t{card(4, 4)} * 4;
  }

  const std::uint8_t last_;
  bool setupDone_ = false;
  bool bigEndian_ = false;
  std::string head_;      // the next header, until whole
  std::size_t rest_ = 0;  // bytes of the current request still to forward
};

}  // namespace

int main(int argc, char** argv) {
  const std::string request = argc == 2 ? argv[1] : "";
  // The core protocol's opcodes.
  const int last = request == "MapWindow" ? 8 : request == "DestroyWindow" ? 4 : -1;
  if (last < 0) {
    std::fprintf(stderr, "usage: x_gone_proxy MapWindow|DestroyWindow\n");
    return 2;
  }
  std::string upstream;
  const int listener = x_proxy::ListenAsDisplay("x_gone_proxy", 700, upstream);
  if (listener < 0) return 1;

  for (;;) {
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const int server = x_proxy::Connect(upstream);
    if (server < 0) {
      close(client);
      continue;
    }
    std::thread([client, server, last] {
      std::thread back(x_proxy::Pump, server, client);
      ClientStream stream(static_cast<std::uint8_t>(last));
      char buffer[65536];
      ClientStream::Step step = ClientStream::Step::Forwarded;
      while (step == ClientStream::Step::Forwarded) {
        const ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        step = stream.forward(buffer, static_cast<std::size_t>(n), server);
      }
      if (step == ClientStream::Step::Last) {
        // The server goes: every connection closes with the process.
        x_proxy::Cleanup();
        _exit(0);
      }
      shutdown(client, SHUT_RDWR);
      shutdown(server, SHUT_RDWR);
      back.join();
      close(client);
      close(server);
    }).detach();
  }
}
