// Runs the built program in a pseudo-terminal, types at it like a user and
// reads back every byte it puts on the screen; and runs it on pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "fixtures/dialogue_text.h"
#include "fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace test = td::test;
using Clock = std::chrono::steady_clock;

// Parameterised cases print as their names.
template <typename Case>
  requires requires(const Case& c) { c.what; }
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.what;
}

// What the terminal shows for bytes written with ONLCR on: LF becomes CR LF.
std::string Onlcr(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

using td::test::TempDir;

void SetChildEnvironment(const fs::path& dir) {
  if (chdir(dir.c_str()) != 0) _exit(126);
  // No window system and no sound card needed; the dummy audio driver
  // stands for an audio device, so the Sound Blaster is listed.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("TERM", "xterm", 1);
  // SIGQUIT ends the program with a core dump where they are enabled.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
}

// Stands for an interactive shell: runs the program as a job in a process
// group of its own, in the terminal's foreground, and ends with its exit
// code (128 + the signal that ended it). A program whose process group has
// no parent in the terminal's session is never stopped by SIGTSTP. On a
// byte from `control` it does what a job-control shell does, and answers
// with the byte on `report`: 'b' takes the terminal back and sets it to
// the shell's own settings (as the shell does once it sees the job
// stopped: with a wrapper `sh -c` in between, the wrapper may stop before
// the program has restored the terminal), 'f' gives it to the job and
// continues it (fg).
[[noreturn]] void RunAsShellJob(int report, int control) {
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    tcsetpgrp(0, getpid());
    sigprocmask(SIG_SETMASK, &old, nullptr);
    execl(TD_PROGRAM, TD_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(job, job);
  termios shellMode{};
  tcgetattr(0, &shellMode);
  [[maybe_unused]] ssize_t n = write(report, &job, sizeof job);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WNOHANG) == job) {
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    pollfd fd{control, POLLIN, 0};
    char command = 0;
    if (control < 0 || poll(&fd, 1, 10) != 1 || read(control, &command, 1) != 1) {
      if (fd.revents & POLLHUP) control = -1;
      if (control < 0) usleep(10'000);
      continue;
    }
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    if (command == 'b') {
      tcsetpgrp(0, getpgrp());
      tcsetattr(0, TCSADRAIN, &shellMode);
    }
    if (command == 'f') {
      tcsetpgrp(0, job);
      kill(-job, SIGCONT);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    n = write(report, &command, 1);
  }
}

class PtyRun {
 public:
  // `asShellJob`: started as a shell starts a job (see RunAsShellJob).
  explicit PtyRun(const fs::path& dir, bool asShellJob = false) {
    winsize size{25, 80, 0, 0};
    int slave = -1;
    int report[2];
    int control[2];
    if (pipe(report) != 0 || pipe(control) != 0 ||
        openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
      return;
    }
    tcgetattr(slave, &found_);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      close(report[0]);
      close(control[1]);
      if (login_tty(slave) != 0) _exit(125);
      SetChildEnvironment(dir);
      if (asShellJob) RunAsShellJob(report[1], control[0]);
      execl(TD_PROGRAM, TD_PROGRAM, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(report[1]);
    close(control[0]);
    program_ = pid_;
    if (asShellJob && read(report[0], &program_, sizeof program_) != sizeof program_) program_ = -1;
    report_ = report[0];
    control_ = control[1];
    // Kept open to read the terminal's settings after the program ends.
    slave_ = slave;
  }
  ~PtyRun() {
    if (program_ > 0 && program_ != pid_) kill(program_, SIGKILL);
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    if (report_ >= 0) close(report_);
    if (control_ >= 0) close(control_);
  }

  // Run as a shell's job: the shell's 'b' or 'f' (see RunAsShellJob), done.
  bool shell(char command) {
    char done = 0;
    return write(control_, &command, 1) == 1 && read(report_, &done, 1) == 1 && done == command;
  }

  bool started() const { return pid_ > 0; }

  // Reads until the screen shows `text` after what was awaited before.
  bool await(std::string_view text, int timeoutMs = 10000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const std::size_t at = screen.find(text, awaited_);
      if (at != std::string::npos) {
        awaited_ = at + text.size();
        return true;
      }
      if (Clock::now() > deadline || !pump(50)) return false;
    }
  }

  void type(std::string_view keys) {
    [[maybe_unused]] const ssize_t n = write(master_, keys.data(), keys.size());
  }

  void signal(int number) { kill(program_, number); }

  // Waits until the program is stopped (state T), or running again.
  bool awaitStopped(bool stopped, int timeoutMs = 5000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
      std::string pid, name, state;
      stat >> pid >> name >> state;
      if ((state == "T") == stopped) return true;
      if (Clock::now() >= deadline) return false;
      pump(5);
    }
  }

  // The exit status, or -1 when the program is still running at the end.
  int wait(int timeoutMs = 10000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        while (pump(20)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      }
      pump(20);
    }
    return -1;
  }

  // The terminal's settings now, compared with those it had at the start.
  bool settingsRestored() const { return awaitSettings(found_, 0); }
  termios settings() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }
  // Waits until the terminal's settings are `want` again.
  bool awaitSettings(const termios& want, int timeoutMs = 2000) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const termios now = settings();
      if (now.c_iflag == want.c_iflag && now.c_oflag == want.c_oflag &&
          now.c_lflag == want.c_lflag && now.c_cc[VMIN] == want.c_cc[VMIN] &&
          now.c_cc[VTIME] == want.c_cc[VTIME]) {
        return true;
      }
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Non-canonical no-echo mode, as while the menu waits.
  bool reachesKeyMode(int timeoutMs = 2000) const {
    return awaitMode([](tcflag_t l) { return (l & (ICANON | ECHO)) == 0 && (l & ISIG) != 0; },
                     timeoutMs);
  }
  // Canonical mode with echo, as while the mix-rate prompt reads its line.
  bool reachesLineMode(int timeoutMs = 2000) const {
    return awaitMode([](tcflag_t l) { return (l & (ICANON | ECHO)) == (ICANON | ECHO); },
                     timeoutMs);
  }

  std::string screen;

 private:
  template <typename Mode>
  bool awaitMode(Mode mode, int timeoutMs) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (mode(settings().c_lflag)) return true;
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  bool pump(int timeoutMs) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return !exited_;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    screen.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  pid_t program_ = -1;  // pid_, or the job that a shell started
  int report_ = -1;     // the shell's answers
  int control_ = -1;    // the shell's commands
  bool exited_ = false;
  std::size_t awaited_ = 0;
  termios found_{};
};

const std::string kClear = "\x1b[H\x1b[2J";
const std::string kMenu = Onlcr(test::kTitleLines + test::kMenuWithSound);
const std::string& kPrompt = test::kRatePrompt;

TEST(Terminal, DialogueBytesAndTheAbortWithoutAModule) {
  TempDir dir;
  PtyRun run(dir.path());
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.await("device : "));
  EXPECT_TRUE(run.reachesKeyMode());
  // Ignored without output: upper case, an unlisted letter, a digit, Enter,
  // Esc, an arrow, F5, keypad 0 in application mode (ESC O p: 'p' is "No
  // sound") and Alt-a.
  for (const char* key : {"A", "x", "5", "\r", "\x1b", "\x1b[A", "\x1b[15~", "\x1bOp",
                          "\x1b"
                          "a"}) {
    run.type(key);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
  }
  run.type("h");
  ASSERT_TRUE(run.await(kPrompt));
  ASSERT_TRUE(run.reachesLineMode());
  run.type("75536\n");
  ASSERT_TRUE(run.await(kPrompt));
  ASSERT_TRUE(run.reachesLineMode());
  run.type("\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  run.type("11000 Hz\n");
  EXPECT_EQ(run.wait(), 1);
  // The terminal echoes the lines (LF as CR LF); the keys are not echoed.
  EXPECT_EQ(run.screen, kClear + kMenu + Onlcr("h\r\n") + kPrompt + "75536\r\n" + kPrompt +
                            "\r\n11000 Hz\r\n" +
                            Onlcr("Not a mod\r\nInternal Error occured! Program aborted.\r\n"));
  EXPECT_TRUE(run.settingsRestored());
}

TEST(Terminal, EndOfInputAtThePromptEndsWithOneAndRestoresTheTerminal) {
  TempDir dir;
  PtyRun run(dir.path());
  ASSERT_TRUE(run.await("device : "));
  run.type("a");
  ASSERT_TRUE(run.await(kPrompt));
  ASSERT_TRUE(run.reachesLineMode());
  run.type("\x04");  // Ctrl-D on an empty line
  EXPECT_EQ(run.wait(), 1);
  EXPECT_TRUE(run.await("talldrifter: no mix rate entered: end of input"));
  EXPECT_TRUE(run.settingsRestored());
}

// A break typed (`key`) or sent (`signal`) at the menu or the prompt.
struct BreakCase {
  const char* what;
  bool atPrompt;
  const char* key;
  int signal;
  int status;  // as PtyRun::wait reports it
};

constexpr int kQuitStatus = 1000 + SIGQUIT;  // ended by SIGQUIT

class TerminalBreak : public testing::TestWithParam<BreakCase> {};

TEST_P(TerminalBreak, EndsTheProgramAndRestoresTheTerminal) {
  TempDir dir;
  PtyRun run(dir.path());
  ASSERT_TRUE(run.await("device : "));
  if (GetParam().atPrompt) {
    run.type("a");
    ASSERT_TRUE(run.await(kPrompt));
    ASSERT_TRUE(run.reachesLineMode());
    run.type("110");  // half a line typed
  } else {
    ASSERT_TRUE(run.reachesKeyMode());
  }
  if (GetParam().key != nullptr) {
    run.type(GetParam().key);
  } else {
    run.signal(GetParam().signal);
  }
  EXPECT_EQ(run.wait(), GetParam().status);
  EXPECT_TRUE(run.settingsRestored());
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, TerminalBreak,
    testing::Values(BreakCase{"ctrl_c_at_the_menu", false, "\x03", 0, 130},
                    BreakCase{"ctrl_c_at_the_prompt", true, "\x03", 0, 130},
                    BreakCase{"sigterm_at_the_menu", false, nullptr, SIGTERM, 130},
                    BreakCase{"sighup_at_the_prompt", true, nullptr, SIGHUP, 130},
                    BreakCase{"ctrl_backslash_at_the_menu", false, "\x1c", 0, kQuitStatus},
                    BreakCase{"sigquit_at_the_prompt", true, nullptr, SIGQUIT, kQuitStatus}),
    [](const auto& param) { return std::string(param.param.what); });

struct MusicBreakCase {
  const char* what;
  const char* key;
  int status;
};

class TerminalBreakWithMusic : public testing::TestWithParam<MusicBreakCase> {};

// The effects run unseen (no display) while the music plays; the break
// takes the program back to text mode and stops the music before it ends.
TEST_P(TerminalBreakWithMusic, EndsInTextMode) {
  TempDir dir;
  fs::copy_file(TD_MODULE, dir.path() / "ZEPSND.MOD");
  PtyRun run(dir.path());
  ASSERT_TRUE(run.await("device : "));
  run.type("a");
  ASSERT_TRUE(run.await(kPrompt));
  ASSERT_TRUE(run.reachesLineMode());
  run.type("11000\n");
  ASSERT_TRUE(run.await("11000\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a few frames
  run.type(GetParam().key);
  EXPECT_EQ(run.wait(), GetParam().status);
  // Back in text mode: the screen was cleared once more, nothing else.
  EXPECT_TRUE(run.await(kClear));
  EXPECT_EQ(run.screen.substr(run.screen.size() - kClear.size()), kClear);
  EXPECT_TRUE(run.settingsRestored());
}

INSTANTIATE_TEST_SUITE_P(Breaks, TerminalBreakWithMusic,
                         testing::Values(MusicBreakCase{"ctrl_c", "\x03", 130},
                                         MusicBreakCase{"ctrl_backslash", "\x1c", kQuitStatus}),
                         [](const auto& param) { return std::string(param.param.what); });

// Ctrl-Z typed at the menu, or SIGTSTP sent at the prompt, to the program
// run as a shell's job.
struct StopCase {
  const char* what;
  bool atPrompt;
};

class TerminalStop : public testing::TestWithParam<StopCase> {};

TEST_P(TerminalStop, RestoresTheTerminalWhileStoppedAndSetsItUpAgainAfter) {
  TempDir dir;
  PtyRun run(dir.path(), true);
  ASSERT_TRUE(run.await("device : "));
  ASSERT_TRUE(run.reachesKeyMode());
  if (GetParam().atPrompt) {
    run.type("a");
    ASSERT_TRUE(run.await(kPrompt));
    ASSERT_TRUE(run.reachesLineMode());
  }
  const termios working = run.settings();
  if (GetParam().atPrompt) {
    run.signal(SIGTSTP);
  } else {
    run.type("\x1a");
  }
  ASSERT_TRUE(run.awaitStopped(true));
  EXPECT_TRUE(run.settingsRestored());
  run.signal(SIGCONT);
  ASSERT_TRUE(run.awaitStopped(false));
  EXPECT_TRUE(run.awaitSettings(working));
  // And the dialogue goes on where it was.
  if (!GetParam().atPrompt) {
    run.type("a");
    ASSERT_TRUE(run.await(kPrompt));
    ASSERT_TRUE(run.reachesLineMode());
  }
  run.type("11000\n");
  EXPECT_EQ(run.wait(), 1);
  EXPECT_TRUE(run.await("Not a mod"));
  EXPECT_TRUE(run.settingsRestored());
}

// Ctrl-Z through a wrapper shell (`sh -c './talldrifter; :'`): the wrapper
// stops at once and the interactive shell takes the terminal back, maybe
// before the program's stop handler has restored the terminal, which it
// then does from the background. It must neither be stopped by SIGTTOU
// there (with the terminal left in key mode) nor fail to restore it.
TEST(TerminalStop, RestoresTheTerminalFromTheBackground) {
  TempDir dir;
  PtyRun run(dir.path(), true);
  ASSERT_TRUE(run.await("device : "));
  ASSERT_TRUE(run.reachesKeyMode());
  const termios working = run.settings();
  ASSERT_TRUE(run.shell('b'));
  run.signal(SIGTSTP);
  ASSERT_TRUE(run.awaitStopped(true));
  EXPECT_TRUE(run.settingsRestored()) << "stopped with the terminal in key mode";
  ASSERT_TRUE(run.shell('f'));
  ASSERT_TRUE(run.awaitStopped(false));
  EXPECT_TRUE(run.awaitSettings(working));
  run.type("a");
  ASSERT_TRUE(run.await(kPrompt));
  run.type("11000\n");
  EXPECT_EQ(run.wait(), 1);
  EXPECT_TRUE(run.settingsRestored());
}

INSTANTIATE_TEST_SUITE_P(Stops, TerminalStop,
                         testing::Values(StopCase{"ctrl_z_at_the_menu", false},
                                         StopCase{"sigtstp_at_the_prompt", true}),
                         [](const auto& param) { return std::string(param.param.what); });

// --- pipes -----------------------------------------------------------------

struct PipeResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Which of the program's standard descriptors are closed when it starts.
struct Closed {
  bool in = false, out = false, err = false;
};

PipeResult RunOnPipes(const fs::path& dir, const std::string& input, Closed closed = {}) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    SetChildEnvironment(dir);
    setenv("SDL_AUDIODRIVER", "none-at-all", 1);  // no audio device
    if (closed.in || closed.out || closed.err) {
      // No display either: nothing but the dialogue can end the run.
      unsetenv("SDL_VIDEODRIVER");
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
    }
    if (closed.in) close(0);
    if (closed.out) close(1);
    if (closed.err) close(2);
    execl(TD_PROGRAM, TD_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  [[maybe_unused]] const ssize_t n = write(in[1], input.data(), input.size());
  close(in[1]);
  PipeResult result;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0 && Clock::now() < deadline) {
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
        continue;
      }
      (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
    }
  }
  // The outputs are closed (by the program, or from its start on): it ends
  // now, or it hung.
  int status = 0;
  bool exited = false;
  while (!(exited = waitpid(pid, &status, WNOHANG) == pid) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  result.exitCode = !exited ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
  return result;
}

const std::string kPipeMenu = test::kTitleLines + test::kMenuWithoutSound;

struct PipeCase {
  const char* what;
  std::string input;
  int exitCode;
  std::string out;  // after the menu
  std::string err;
};

class Pipes : public testing::TestWithParam<PipeCase> {};

TEST_P(Pipes, ScriptedDialogue) {
  TempDir dir;
  const PipeResult r = RunOnPipes(dir.path(), GetParam().input);
  EXPECT_EQ(r.exitCode, GetParam().exitCode);
  EXPECT_EQ(r.out, kPipeMenu + GetParam().out);
  EXPECT_EQ(r.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Pipes,
    testing::Values(
        PipeCase{"no_module", "a11000\n", 1,
                 "a\r\n" + kPrompt +
                     "11000\r\nNot a mod\r\nInternal Error occured! Program aborted.\r\n",
                 ""},
        PipeCase{"last_line_without_its_end", "Za\n\n$2af8", 1,
                 "a\r\n" + kPrompt +
                     "\r\n\r\n$2af8\r\nNot a mod\r\nInternal Error occured! Program aborted.\r\n",
                 ""},
        PipeCase{"end_of_input_at_the_menu", "AhZ", 1, "\r\n",
                 "talldrifter: no output device chosen: end of input\n"},
        PipeCase{"end_of_input_at_the_prompt", "a4999\n", 1,
                 "a\r\n" + kPrompt + "4999\r\n" + kPrompt + "\r\n",
                 "talldrifter: no mix rate entered: end of input\n"}),
    [](const auto& param) { return std::string(param.param.what); });

// Started with standard descriptors closed (a closed input, an empty one
// otherwise): the run ends at once at the menu, as at the end of input,
// with nothing written where an output was closed.
struct ClosedCase {
  const char* what;
  Closed closed;
  std::string out;
  std::string err;
};

class ClosedStreams : public testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedStreams, EndAtTheMenuAsAtTheEndOfInput) {
  TempDir dir;
  const PipeResult r = RunOnPipes(dir.path(), "", GetParam().closed);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, GetParam().out);
  EXPECT_EQ(r.err, GetParam().err);
}

const std::string kEndAtTheMenu = "talldrifter: no output device chosen: end of input\n";

INSTANTIATE_TEST_SUITE_P(
    Descriptors, ClosedStreams,
    testing::Values(ClosedCase{"stdin", {true, false, false}, kPipeMenu + "\r\n", kEndAtTheMenu},
                    ClosedCase{"stdout", {false, true, false}, "", kEndAtTheMenu},
                    ClosedCase{"stderr", {false, false, true}, kPipeMenu + "\r\n", ""},
                    ClosedCase{"all_three", {true, true, true}, "", ""}),
    [](const auto& param) { return std::string(param.param.what); });

}  // namespace
