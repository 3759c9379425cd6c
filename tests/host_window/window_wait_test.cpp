// The window thread's sleep: what ends it, and that nothing ends every
// sleep at once (a signal left standing, a dead socket).
#include "host/window/window_wait.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace td::window {
namespace {

constexpr MonoNs kLong = 60'000'000'000;  // a sleep no test waits out
constexpr MonoNs kShort = 20'000'000;     // 20 ms

// A connected pair of sockets, the first watched.
struct SocketPair {
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
  ~SocketPair() {
    for (int f : fd) {
      if (f >= 0) close(f);
    }
  }
  int fd[2] = {-1, -1};
};

TEST(WindowWait, ASignalEndsTheSleepAndIsUsedUp) {
  WindowWait wait;
  ASSERT_TRUE(wait.ok());
  // Given before the sleep: it ends at once.
  wait.signal();
  wait.signal();
  MonoNs start = MonotonicNow();
  wait.wait(start + kLong);
  EXPECT_LT(MonotonicNow() - start, kLong / 2);
  // Both signals were taken: the next sleep lasts to its end.
  start = MonotonicNow();
  wait.wait(start + kShort);
  EXPECT_GE(MonotonicNow() - start, kShort);
  // Given from another thread during the sleep.
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    wait.signal();
  });
  start = MonotonicNow();
  wait.wait(start + kLong);
  EXPECT_LT(MonotonicNow() - start, kLong / 2);
  other.join();
}

TEST(WindowWait, DataOnTheWatchedSocketEndsTheSleepWhenAskedTo) {
  WindowWait wait;
  SocketPair pair;
  wait.watch(pair.fd[0]);
  ASSERT_EQ(write(pair.fd[1], "x", 1), 1);
  // Left alone for this sleep: it lasts to its end.
  MonoNs start = MonotonicNow();
  wait.wait(start + kShort, false);
  EXPECT_GE(MonotonicNow() - start, kShort);
  start = MonotonicNow();
  wait.wait(start + kLong);
  EXPECT_LT(MonotonicNow() - start, kLong / 2);
  EXPECT_TRUE(wait.watching());
}

TEST(WindowWait, ASocketThatHungUpIsWatchedNoMore) {
  WindowWait wait;
  SocketPair pair;
  wait.watch(pair.fd[0]);
  close(pair.fd[1]);
  pair.fd[1] = -1;
  wait.wait(MonotonicNow() + kLong);
  EXPECT_FALSE(wait.watching());
  // So the next sleep lasts to its end instead of ending at once.
  const MonoNs start = MonotonicNow();
  wait.wait(start + kShort);
  EXPECT_GE(MonotonicNow() - start, kShort);
}

TEST(WindowWait, APassedTimeEndsTheSleepAtOnce) {
  WindowWait wait;
  const MonoNs start = MonotonicNow();
  wait.wait(start - kShort);
  EXPECT_LT(MonotonicNow() - start, kLong / 2);
}

}  // namespace
}  // namespace td::window
