// The standard descriptors as a program finds them at its start.
#include "host/terminal/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `body` in a child process, whose descriptors it may rearrange; true
// when the child exited with 0.
template <typename Body>
bool InChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(StandardStreams, ClosedOnesBecomeTheNullDeviceAndOpenOnesStay) {
  EXPECT_TRUE(InChild([] {
    int keep[2];
    if (pipe(keep) != 0 || dup2(keep[0], 0) != 0) return false;
    close(1);
    close(2);
    td::terminal::OpenMissingStandardStreams();
    char byte = 0;
    // 0 is still the pipe; 1 and 2 swallow writes; the next descriptor
    // opened lands above them.
    const int next = open("/dev/null", O_RDONLY);
    return !td::terminal::StandardInputIsNull() && write(keep[1], "k", 1) == 1 && read(0, &byte, 1) == 1 &&
           byte == 'k' && write(1, "x", 1) == 1 && write(2, "x", 1) == 1 && next > 2;
  }));
  EXPECT_TRUE(InChild([] {
    close(0);
    td::terminal::OpenMissingStandardStreams();
    char byte = 0;
    return td::terminal::StandardInputIsNull() && read(0, &byte, 1) == 0;
  }));
}

}  // namespace
