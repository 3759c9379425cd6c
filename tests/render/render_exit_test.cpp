// talldrifter-render's ways out beside the normal end: signals during a
// run, pipes and FIFOs whose reader goes, a full disk among the PNG files.
// Whatever happens, a file under a name the user asked for is whole, and
// the program says what happened in one line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/decode.h"
#include "fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using td::test::Probe;
using td::test::Slurp;

constexpr const char* kScript = "--device h --rate 11000 --keys 2:esc-down,3:esc-up";

// The renderer started in the background, with its standard error in a file.
class Renderer {
 public:
  Renderer(const fs::path& dir, const std::string& args, const fs::path& stderrFile) {
    const std::string command = "cd '" + dir.string() + "' && exec '" TD_RENDER_PATH "' " + args +
                                " >/dev/null 2>'" + stderrFile.string() + "'";
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = -1;
    }
  }
  ~Renderer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // The wait status.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
};

bool WaitFor(const fs::path& file) {
  for (int i = 0; i < 3000; ++i) {
    if (fs::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

bool IsUnfinished(const std::string& name) { return name.starts_with(".unfinished-"); }

bool WholePng(const fs::path& file) {
  const std::string bytes = Slurp(file);
  return bytes.size() > 20 && bytes.substr(bytes.size() - 8, 4) == "IEND";
}

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}

// frames.csv of `frames` rows, every row whole, numbered in order.
void ExpectWholeCsv(const fs::path& file, std::uint64_t frames) {
  const std::string csv = Slurp(file);
  ASSERT_FALSE(csv.empty());
  EXPECT_EQ(csv.back(), '\n');
  EXPECT_EQ(static_cast<std::uint64_t>(std::count(csv.begin(), csv.end(), '\n')), frames + 1);
  EXPECT_NE(csv.find("\n" + std::to_string(frames - 1) + ","), std::string::npos);
}

// audio.wav of `frames` frames' samples at 11000 Hz, its header saying so.
void ExpectWholeWav(const fs::path& file, std::uint64_t frames) {
  const std::string wav = Slurp(file);
  ASSERT_GE(wav.size(), 44u);
  const std::uint64_t data = 2 * (frames * 11000 * 359200 / 25175000);
  EXPECT_EQ(wav.size(), 44 + data);
  EXPECT_EQ(Le32(wav, 40), data);
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
}

class RenderExit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root.empty());
    fs::copy_file(TD_MODULE_PATH, root / "ZEPSND.MOD");
  }
  std::string Stderr() { return Slurp(root / "stderr.txt"); }

  td::test::TempDir temp;
  const fs::path& root = temp.path();
};

struct SignalCase {
  int signal;
  const char* name;
  const char* video;
};

// Each signal mid-run, with each kind of video: the frame ends, every file
// is finished and says what it holds, one line, exit 128 + the signal.
TEST_F(RenderExit, ASignalFinishesEveryFileWhole) {
  for (const SignalCase& c : {SignalCase{SIGINT, "SIGINT", "run.mp4"},
                              SignalCase{SIGTERM, "SIGTERM", "run.mkv"},
                              SignalCase{SIGHUP, "SIGHUP", "run.webm"},
                              SignalCase{SIGTERM, "SIGTERM", "run.webp"}}) {
    SCOPED_TRACE(c.video);
    fs::remove_all(root / "out");
    fs::remove(root / c.video);
    Renderer renderer(root, std::string("--out out --png-every 10 --frames 100000 --video-size 320x240 --video ") +
                                c.video + " " + kScript,
                      root / "stderr.txt");
    ASSERT_TRUE(WaitFor(root / "out/000100.png"));
    ::kill(renderer.pid(), c.signal);
    const int status = renderer.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);

    std::smatch m;
    const std::string err = Stderr();
    ASSERT_TRUE(std::regex_match(err, m, std::regex(std::string("talldrifter-render: ") + c.name +
                                                     ": stopped after ([0-9]+) frames; every file "
                                                     "is finished\n")))
        << err;
    const std::uint64_t frames = std::stoull(m[1]);
    ASSERT_GT(frames, 100u);
    ExpectWholeCsv(root / "out/frames.csv", frames);
    ExpectWholeWav(root / "out/audio.wav", frames);
    std::uint64_t pngs = 0;
    for (const std::string& name : Names(root / "out")) {
      EXPECT_FALSE(IsUnfinished(name)) << name;
      if (name.ends_with(".png")) {
        ++pngs;
        EXPECT_TRUE(WholePng(root / "out" / name)) << name;
      }
    }
    EXPECT_EQ(pngs, (frames + 9) / 10);
    for (const std::string& name : Names(root)) EXPECT_FALSE(IsUnfinished(name)) << name;
    if (std::string(c.video).ends_with(".webp")) {
      // FFmpeg does not decode animated WebP: its RIFF size says the file is whole.
      const std::string webp = Slurp(root / c.video);
      ASSERT_GT(webp.size(), 1000u);
      EXPECT_EQ(Le32(webp, 4), webp.size() - 8);
    } else {
      // Every frame in the file, and a duration a player reads.
      EXPECT_EQ(Probe(root / c.video, "v", "nb_read_frames", true), std::to_string(frames));
      EXPECT_NE(td::test::Output("ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                                 (root / c.video).string() + "'"),
                "N/A");
    }
  }
}

// A second break while the files are finished ends the program at once:
// what is not finished is removed, nothing is left under an unfinished
// name, and any file under its own name is whole.
TEST_F(RenderExit, ASecondSignalStopsAtOnceRemovingWhatIsUnfinished) {
  Renderer renderer(root, std::string("--out out --png-every 10 --frames 100000 --video run.mp4 ") + kScript,
                    root / "stderr.txt");
  ASSERT_TRUE(WaitFor(root / "out/000100.png"));
  // Two signals at once (a second SIGINT would merge with a pending first).
  ::kill(renderer.pid(), SIGINT);
  ::kill(renderer.pid(), SIGTERM);
  const int status = renderer.wait();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_EQ(Stderr(), "talldrifter-render: SIGTERM again: stopped at once; the files not yet "
                      "finished are removed\n");
  for (const std::string& name : Names(root / "out")) {
    EXPECT_FALSE(IsUnfinished(name)) << name;
    if (name.ends_with(".png")) {
      EXPECT_TRUE(WholePng(root / "out" / name)) << name;
    }
  }
  for (const std::string& name : Names(root)) EXPECT_FALSE(IsUnfinished(name)) << name;
  if (fs::exists(root / "run.mp4")) {
    EXPECT_NE(Probe(root / "run.mp4", "v", "nb_read_frames", true), "");
  }
}

// SIGKILL cannot be caught: the files being written are left under their
// unfinished names, never under the names asked for; the next run with
// --force clears them away.
TEST_F(RenderExit, SigkillLeavesNoHalfFileUnderItsName) {
  {
    Renderer renderer(root, std::string("--out out --png-every 10 --frames 100000 --video run.mkv ") + kScript,
                      root / "stderr.txt");
    ASSERT_TRUE(WaitFor(root / "out/000100.png"));
    ::kill(renderer.pid(), SIGKILL);
    const int status = renderer.wait();
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  EXPECT_FALSE(fs::exists(root / "run.mkv"));
  bool unfinished = false;
  for (const std::string& name : Names(root / "out")) {
    if (IsUnfinished(name)) {
      unfinished = true;
    } else {
      EXPECT_TRUE(name.ends_with(".png")) << name;
      EXPECT_TRUE(WholePng(root / "out" / name)) << name;
    }
  }
  EXPECT_TRUE(unfinished);
  const std::string again = "cd '" + root.string() + "' && '" TD_RENDER_PATH
                            "' --out out --force --png-every 0 --frames 5 2>/dev/null";
  ASSERT_EQ(std::system(again.c_str()), 0);
  EXPECT_EQ(Names(root / "out"), (std::vector<std::string>{"audio.wav", "console.txt", "frames.csv"}));
}

// A FIFO whose reader goes away: the write fails with EPIPE, a write
// failure of the video like any other: one line, exit 1, no SIGPIPE.
TEST_F(RenderExit, AReaderThatGoesIsAWriteFailure) {
  ASSERT_EQ(::mkfifo((root / "pipe.mkv").c_str(), 0600), 0);
  // The reader is there before the run starts, reads the file's first
  // 100,000 bytes and goes.
  const int reader = ::open((root / "pipe.mkv").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  Renderer renderer(root, std::string("--video pipe.mkv --frames 100000 ") + kScript,
                    root / "stderr.txt");
  std::size_t got = 0;
  char buffer[8192];
  for (int waits = 0; got < 100000 && waits < 6000;) {
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else {
      ++waits;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ::close(reader);
  EXPECT_GE(got, 100000u);
  const int status = renderer.wait();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(std::regex_match(Stderr(), std::regex("talldrifter-render: pipe.mkv: [^\n]*Broken pipe[^\n]*\n")))
      << Stderr();
}

// A FIFO that nobody reads would block the open for ever: refused at once.
TEST_F(RenderExit, AFifoWithoutAReaderIsRefused) {
  ASSERT_EQ(::mkfifo((root / "lonely.mkv").c_str(), 0600), 0);
  const std::string command = "cd '" + root.string() + "' && timeout 60 '" TD_RENDER_PATH
                              "' --video lonely.mkv --frames 10 " + kScript + " 2>stderr.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(Stderr(), "talldrifter-render: lonely.mkv: a FIFO with no reader\n");
}

// Standard error a pipe that nobody reads: the message cannot be written,
// and the exit code still says what happened (no death by SIGPIPE).
TEST_F(RenderExit, ClosedStandardErrorPipeKeepsTheExitCode) {
  for (const auto& [args, code] : {std::pair<std::string, int>{"--out a --frames 0", 2},
                                   std::pair<std::string, int>{"--out b --frames 5 --device h --module none.mod", 1},
                                   std::pair<std::string, int>{"--out c --frames 5", 0}}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string command = "cd '" + root.string() + "' && exec '" TD_RENDER_PATH "' " + args;
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << args << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), code) << args;
  }
}

// A disk that fills among the PNG files (here a file size limit, which
// fails the writes the same way, with SIGXFSZ ignored as a shell's trap
// leaves it): the first failed file is named, and no file is left empty or
// cut short under its name.
TEST_F(RenderExit, AFullDiskLeavesNoBrokenPng) {
  const std::string command = "cd '" + root.string() + "' && trap '' XFSZ && ulimit -f 8 && '" TD_RENDER_PATH
                              "' --out out --device p --frames 100 --png-every 1 2>stderr.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // One line for each failed file the run saw before it ended.
  const std::string err = Stderr();
  const std::regex line("talldrifter-render: out/([0-9]{6}\\.png): File too large\n");
  ASSERT_TRUE(std::regex_match(err, std::regex("(talldrifter-render: out/[0-9]{6}\\.png: File too large\n)+")))
      << err;
  for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it) {
    EXPECT_FALSE(fs::exists(root / "out" / (*it)[1].str())) << (*it)[1];
  }
  std::size_t pngs = 0;
  for (const std::string& name : Names(root / "out")) {
    EXPECT_FALSE(IsUnfinished(name)) << name;
    if (name.ends_with(".png")) {
      ++pngs;
      EXPECT_TRUE(WholePng(root / "out" / name)) << name;
    }
  }
  EXPECT_GT(pngs, 5u);
}

// On a terminal the run ends with a line saying what it wrote.
TEST_F(RenderExit, ATerminalGetsAClosingLine) {
  const std::string shown = td::test::Output(
      "cd '" + root.string() + "' && script -qec \"'" TD_RENDER_PATH
      "' --out out/ --png-every 4 --frames 20 --video run.mkv " + kScript + "\" /dev/null");
  EXPECT_NE(shown.find("talldrifter-render: wrote 20 frames (0.29 s): out/ (5 PNG files, "
                       "frames.csv, audio.wav, console.txt) and run.mkv"),
            std::string::npos)
      << shown;
  // Not elsewhere.
  const std::string quiet = "cd '" + root.string() + "' && '" TD_RENDER_PATH
                            "' --out out2 --frames 20 " + kScript + " 2>stderr.txt";
  ASSERT_EQ(std::system(quiet.c_str()), 0);
  EXPECT_EQ(Stderr(), "");
}

}  // namespace
