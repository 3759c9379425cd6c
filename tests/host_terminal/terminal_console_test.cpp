// The terminal console on a pseudo-terminal, its output on a pipe that is
// full: a prompt's write waits until the test drains the pipe, so keys typed
// during the write show the mode the terminal was in while the prompt went
// out.
#include "host/terminal/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using Answer = td::Console::Answer;

constexpr std::string_view kPromptText = "Prompt: ";

struct PromptCase {
  const char* what;
  Answer answer;
  bool afterAKey;     // the menu's key mode left on, as before the mix rate
  const char* typed;  // while the prompt is written
  const char* echo;   // what the terminal shows of it
  const char* read;   // the key or the line read
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.what; }

// Whether thread `tid` of this process waits in one of the system calls
// `numbers`.
bool WaitsIn(pid_t tid, std::initializer_list<long> numbers) {
  std::ifstream syscall("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string number;
  syscall >> number;
  for (long n : numbers) {
    if (number == std::to_string(n)) return true;
  }
  return false;
}

// poll(2) as the C library makes it.
#ifdef SYS_poll
const std::initializer_list<long> kPollCalls = {SYS_poll, SYS_ppoll};
#else
const std::initializer_list<long> kPollCalls = {SYS_ppoll};
#endif

pid_t ThisThread() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Waits until `ready` holds, at most two seconds.
template <typename Ready>
bool Await(Ready ready) {
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (!ready()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// All that `fd` gives until it has been quiet for `quietMs`.
std::string Drain(int fd, int quietMs) {
  std::string got;
  pollfd p{fd, POLLIN, 0};
  char buffer[4096];
  while (poll(&p, 1, quietMs) > 0) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

class TerminalPrompt : public testing::TestWithParam<PromptCase> {};

TEST_P(TerminalPrompt, KeysTypedWhileThePromptIsWrittenAreReadInTheAnswersMode) {
  const PromptCase& c = GetParam();
  int master = -1, slave = -1, out[2];
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(pipe(out), 0);
  fcntl(out[1], F_SETPIPE_SZ, 4096);

  {
    const td::NeverBreaks breaks;
    td::terminal::TerminalConsole console(breaks, slave, out[1]);
    if (c.afterAKey) {
      char key = 0;
      console.writePrompt("Menu: ", Answer::Key);
      ASSERT_EQ(write(master, "k", 1), 1);
      ASSERT_FALSE(console.readKey(key));
    }
    // Fill the pipe, so the next write waits.
    fcntl(out[1], F_SETFL, O_NONBLOCK);
    while (write(out[1], ".", 1) == 1) {
    }
    fcntl(out[1], F_SETFL, 0);
    std::atomic<pid_t> tid{0};
    char key = 0;
    std::string line;
    td::HostResult result;
    std::thread dialogue([&] {
      tid = ThisThread();
      console.writePrompt(kPromptText, c.answer);
      result = c.answer == Answer::Key ? console.readKey(key) : console.readLine(line);
    });
    const bool blocked = Await([&] { return tid != 0 && WaitsIn(tid, {SYS_write}); });
    const std::string_view typed = c.typed;
    [[maybe_unused]] const ssize_t n = write(master, typed.data(), typed.size());
    // Until the terminal has taken the keys: readable, or echoed.
    EXPECT_TRUE(Await([&] {
      int queued = 0;
      pollfd echoed{master, POLLIN, 0};
      return (ioctl(slave, FIONREAD, &queued) == 0 && queued > 0) || poll(&echoed, 1, 0) > 0;
    }));
    const std::string written = Drain(out[0], 100);
    dialogue.join();
    EXPECT_TRUE(blocked);
    EXPECT_EQ(written.substr(written.size() - kPromptText.size()), kPromptText);
    EXPECT_EQ(Drain(master, 100), c.echo);
    ASSERT_FALSE(result);
    EXPECT_EQ(c.answer == Answer::Key ? std::string(1, key) : line, c.read);
  }
  for (int fd : {master, slave, out[0], out[1]}) close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, TerminalPrompt,
    testing::Values(PromptCase{"menu_key_not_echoed", Answer::Key, false, "a", "", "a"},
                    PromptCase{"rate_line_echoed", Answer::Line, true, "11000\n", "11000\r\n",
                               "11000"}),
    [](const auto& param) { return std::string(param.param.what); });

// A break flag raised from another thread, with its wake descriptor.
struct PipeBreak final : td::BreakFlag {
  PipeBreak() {
    if (pipe(fds) != 0) fds[0] = fds[1] = -1;
  }
  ~PipeBreak() override {
    close(fds[0]);
    close(fds[1]);
  }
  bool raised() const override { return set; }
  int wakeFd() const override { return fds[0]; }
  void raise() {
    set = true;
    [[maybe_unused]] const ssize_t n = write(fds[1], "!", 1);
  }
  std::atomic<bool> set{false};
  int fds[2];
};

// A read that waits for a key or a line ends when the flag is raised, with
// the break's exit code, and the terminal is as it was found.
TEST(TerminalConsole, ARaisedBreakFlagWakesAWaitingRead) {
  for (const Answer answer : {Answer::Key, Answer::Line}) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios found{};
    tcgetattr(slave, &found);
    PipeBreak breaks;
    td::HostResult result;
    {
      td::terminal::TerminalConsole console(breaks, slave, master);
      std::atomic<pid_t> tid{0};
      std::thread dialogue([&] {
        tid = ThisThread();
        char key = 0;
        std::string line;
        result = answer == Answer::Key ? console.readKey(key) : console.readLine(line);
      });
      EXPECT_TRUE(Await([&] { return tid != 0 && WaitsIn(tid, kPollCalls); }));
      breaks.raise();
      dialogue.join();
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exitCode, td::kExitBreak);
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    close(master);
    close(slave);
  }
}

}  // namespace
