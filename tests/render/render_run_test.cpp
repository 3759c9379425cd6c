// talldrifter-render run as a user runs it: the whole program, scripted,
// its outputs checked and a second run compared byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/dialogue_text.h"
#include "fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace test = td::test;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::vector<std::string>> Csv(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, ',')) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}

class RenderRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root.empty());
    fs::create_directories(root / "with-module");
    fs::create_directories(root / "empty");
    fs::copy_file(TD_MODULE_PATH, root / "with-module" / "ZEPSND.MOD");
  }

  // Runs the renderer in `dir` with `args`; returns its exit code.
  int Run(const fs::path& dir, const std::string& args) {
    const std::string command = "cd '" + dir.string() + "' && '" TD_RENDER_PATH "' " + args +
                                " >/dev/null 2>'" + (root / "stderr.txt").string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  test::TempDir temp;
  const fs::path& root = temp.path();
};

TEST_F(RenderRun, WholeProgramWithSoundIsReproducible) {
  const std::string args = "--device h --rate 11000 --frames 760 --png-every 250 --clock 01:02:03.04";
  ASSERT_EQ(Run(root / "with-module", "--out ../a " + args), 0) << Slurp(root / "stderr.txt");
  ASSERT_EQ(Run(root / "with-module", "--out ../b " + args), 0) << Slurp(root / "stderr.txt");

  EXPECT_EQ(Slurp(root / "a/console.txt"),
            test::kTitleLines + test::kMenuWithSound + "h\r\n" + test::kRatePrompt + "11000\r\n");

  const auto rows = Csv(root / "a/frames.csv");
  ASSERT_EQ(rows.size(), 761u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"frame", "start_address", "line_compare", "panel_order"}));
  std::set<std::string> orders;
  int firstScrollerFrame = -1;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 4u) << i;
    EXPECT_EQ(rows[i][0], std::to_string(i - 1));
    if (!rows[i][3].empty()) orders.insert(rows[i][3]);
    if (firstScrollerFrame < 0 && rows[i][1] == "65138") firstScrollerFrame = static_cast<int>(i - 1);
  }
  ASSERT_GT(firstScrollerFrame, 0);
  EXPECT_EQ(rows[static_cast<std::size_t>(firstScrollerFrame) + 1][2], "399");
  EXPECT_EQ(orders.size(), 2u);  // the first pass's order and the second's
  for (const char* png : {"000000.png", "000250.png", "000500.png", "000750.png"}) {
    EXPECT_TRUE(fs::exists(root / "a" / png)) << png;
  }
  EXPECT_FALSE(fs::exists(root / "a/000001.png"));

  // 760 frames of 11000 / 70.086 samples, 16-bit mono, after a 44-byte header.
  const auto wavBytes = fs::file_size(root / "a/audio.wav");
  EXPECT_EQ(wavBytes, 44ull + 2ull * (760ull * 11000ull * 359200ull / 25175000ull));

  for (const char* file : {"frames.csv", "console.txt", "audio.wav", "000250.png", "000750.png"}) {
    EXPECT_EQ(Slurp(root / "a" / file), Slurp(root / "b" / file)) << file;
  }
}

// The program shows "Not a mod" only on its console; the renderer says on
// standard error what ended the run and where it looked for the module.
TEST_F(RenderRun, MissingModuleAbortsWithTheStatusLines) {
  EXPECT_EQ(Run(root / "empty", "--out ../c --device h --rate 11000 --png-every 0"), 1);
  const std::string console = Slurp(root / "c/console.txt");
  EXPECT_NE(console.find("Not a mod\r\nInternal Error occured! Program aborted.\r\n"), std::string::npos)
      << console;
  EXPECT_EQ(Csv(root / "c/frames.csv").size(), 1u);  // never left text mode
  const std::string err = Slurp(root / "stderr.txt");
  EXPECT_TRUE(err.starts_with("talldrifter-render: the program ended with \"Not a mod\": no ZEPSND.MOD "
                              "in the current directory (" + (root / "empty").string() +
                              ") or the installed data folder ("))
      << err;
  EXPECT_TRUE(err.ends_with("); give --module FILE\n")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

  // --module names the file, wherever it is; one that is not there, or is
  // not a module, is named in the line.
  ASSERT_EQ(Run(root / "empty", "--out ../m --device h --frames 5 --module ../with-module/ZEPSND.MOD"), 0)
      << Slurp(root / "stderr.txt");
  EXPECT_GT(fs::file_size(root / "m/audio.wav"), 44u);
  EXPECT_EQ(Run(root / "empty", "--out ../n --device h --frames 5 --module ../none.mod"), 1);
  EXPECT_EQ(Slurp(root / "stderr.txt"), "talldrifter-render: the program ended with \"Not a mod\": "
                                         "--module: there is no " + (root / "none.mod").string() + "\n");
  std::ofstream(root / "text.mod") << "not a module";
  EXPECT_EQ(Run(root / "empty", "--out ../o --device h --frames 5 --module ../text.mod"), 1);
  EXPECT_EQ(Slurp(root / "stderr.txt"), "talldrifter-render: the program ended with \"Not a mod\": " +
                                             (root / "text.mod").string() +
                                             " cannot be played as a module\n");
}

TEST_F(RenderRun, NoSoundWritesAnEmptyTrack) {
  EXPECT_EQ(Run(root / "empty", "--out ../d --device p --frames 20 --png-every 0"), 0);
  EXPECT_EQ(fs::file_size(root / "d/audio.wav"), 44u);
  EXPECT_EQ(Csv(root / "d/frames.csv").size(), 21u);
}

// The frame limit falling on the title screen, on its way into the
// scroller (the video memory cleared) or on the scroller's first frames:
// exactly that many rows, PNG files and frames of music.
TEST_F(RenderRun, TheRunEndsAtTheFrameLimitWhereverItFalls) {
  for (int frames : {1, 2, 3, 4, 5, 6, 7, 8, 9}) {
    const std::string out = "../n" + std::to_string(frames);
    ASSERT_EQ(Run(root / "with-module", "--out " + out + " --device h --rate 11000 --png-every 1 "
                                        "--keys 2:esc-down,3:esc-up --frames " + std::to_string(frames)),
              0)
        << Slurp(root / "stderr.txt");
    const fs::path dir = root / out.substr(3);
    const auto rows = Csv(dir / "frames.csv");
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(frames) + 1) << frames;
    EXPECT_EQ(rows.back()[0], std::to_string(frames - 1));
    std::size_t pngs = 0;
    for (const auto& entry : fs::directory_iterator(dir)) pngs += entry.path().extension() == ".png";
    EXPECT_EQ(pngs, static_cast<std::size_t>(frames)) << frames;
    EXPECT_EQ(fs::file_size(dir / "audio.wav"),
              44ull + 2ull * (static_cast<unsigned long long>(frames) * 11000ull * 359200ull / 25175000ull))
        << frames;
  }
}

// A run allowed enough frames to pass the 4 GiB of a WAV header (about 10.75
// million at 14,000 Hz) writes RF64 with 64-bit sizes, ending as a WAV file
// with the extended header when it stays small; the samples are the same.
TEST_F(RenderRun, RunThatMayPass4GiBWritesRf64) {
  const std::string args = "--device h --rate 14000 --png-every 0 --keys 2:esc-down,3:esc-up,40:esc-down";
  ASSERT_EQ(Run(root / "with-module", "--out ../short --frames 100 " + args), 0) << Slurp(root / "stderr.txt");
  ASSERT_EQ(Run(root / "with-module", "--out ../long --frames 11000000 " + args), 0)
      << Slurp(root / "stderr.txt");
  const std::string plain = Slurp(root / "short/audio.wav");
  const std::string rf64 = Slurp(root / "long/audio.wav");
  ASSERT_GT(plain.size(), 1000u);
  ASSERT_GT(rf64.size(), plain.size());
  EXPECT_EQ(rf64.substr(0, 4), "RIFF");
  const std::size_t fmt = rf64.find("fmt ");
  ASSERT_LT(fmt, 100u);
  EXPECT_EQ(rf64.substr(fmt + 8, 2), "\xFE\xFF");  // WAVE_FORMAT_EXTENSIBLE, as RF64 writes it
  EXPECT_EQ(rf64.substr(rf64.size() - (plain.size() - 44)), plain.substr(44));
}

struct ArgumentCase {
  const char* args;
  int exitCode;
  std::string message;  // the line on standard error
};

// Arguments that cannot be used end the run before anything is written.
TEST_F(RenderRun, ArgumentsThatDoNotFitAreRefusedWithAPlainMessage) {
  fs::create_directories(root / "full");
  std::ofstream(root / "full/notes.txt") << "kept";
  std::ofstream(root / "file") << "not a directory";
  std::ofstream(root / "file.mkv") << "an earlier video";
  const std::string kWhole = "\" is not a whole number from ";
  const std::string kBadKey = "bad key event \"2:esc\": expected FRAME:KEY-down or FRAME:KEY-up";
  for (const ArgumentCase& c : {
           ArgumentCase{"--out ../e --frames 99999999999999999999", 2,
                        "--frames: \"99999999999999999999" + kWhole + "1 to 1000000000"},
           ArgumentCase{"--out ../e --frames 18446744073709551616", 2,
                        "--frames: \"18446744073709551616" + kWhole + "1 to 1000000000"},
           ArgumentCase{"--out ../e --frames 1000000001", 2,
                        "--frames: \"1000000001" + kWhole + "1 to 1000000000"},
           ArgumentCase{"--out ../e --frames 0", 2, "--frames: \"0" + kWhole + "1 to 1000000000"},
           ArgumentCase{"--out ../e --frames ' 20'", 2,
                        "--frames: \" 20" + kWhole + "1 to 1000000000"},
           ArgumentCase{"--out ../e --png-every -1", 2,
                        "--png-every: \"-1" + kWhole + "0 to 1000000000"},
           ArgumentCase{"--out ../e --png-every 1e3", 2,
                        "--png-every: \"1e3" + kWhole + "0 to 1000000000"},
           ArgumentCase{"--out ../e --keys 2:esc", 2, kBadKey},
           ArgumentCase{"--out ../e --clock 25:00:00.00", 2,
                        "bad time of day \"25:00:00.00\": expected HH:MM:SS.CC"},
           ArgumentCase{"--out ../e --device ah", 2, "--device takes one key"},
           ArgumentCase{"--out ''", 2, "--out: the directory name is empty"},
           ArgumentCase{"--out ../file", 2, "--out: ../file is not a directory"},
           ArgumentCase{"--out ../full", 2,
                        "--out: ../full is not empty; give --force to write into it, replacing "
                        "an earlier run's files"},
           ArgumentCase{"--out ../e --keys 10:esc-down,5:esc-up", 2,
                        "key event \"5:esc-up\" out of order: it comes after frame 10; give the "
                        "events in frame order"},
           ArgumentCase{"--out ../e --keys 3:esc-up", 2,
                        "key event \"3:esc-up\": esc is released without a press before it"},
           ArgumentCase{"--video ''", 2, "--video: the file name is empty"},
           ArgumentCase{"--video ../file.mkv", 2,
                        "--video: ../file.mkv exists; give --force to replace it"},
           ArgumentCase{"--out ../e --video-from -1", 2,
                        "--video-from: \"-1" + kWhole + "0 to 2999"},
           ArgumentCase{"--video x.mkv --video-from 100 --frames 40", 2,
                        "--video-from: \"100" + kWhole + "0 to 39"},
           ArgumentCase{"--video x.mkv --video-from 40 --frames 40", 2,
                        "--video-from: \"40" + kWhole + "0 to 39"},
           ArgumentCase{"--video x.mkv --video-from 18446744073709551616", 2,
                        "--video-from: \"18446744073709551616" + kWhole + "0 to 2999"},
           ArgumentCase{"--out ../e --video-fps 59.94", 2,
                        "--video-fps: \"59.94" + kWhole + "1 to 70"},
           ArgumentCase{"--video x.mkv --video-fps 71", 2, "--video-fps: \"71" + kWhole + "1 to 70"},
           ArgumentCase{"--out ../e --video-size 1281x960", 2,
                        "--video-size: expected WIDTHxHEIGHT, even, from 16x16 to 7680x4320"},
       }) {
    EXPECT_EQ(Run(root / "empty", c.args), c.exitCode) << c.args;
    EXPECT_EQ(Slurp(root / "stderr.txt"), "talldrifter-render: " + c.message + "\n") << c.args;
  }
  EXPECT_EQ(Run(root / "empty", "--device"), 2);  // no value: the parser's own message
  EXPECT_FALSE(fs::exists(root / "e"));
  EXPECT_FALSE(fs::exists(root / "empty/x.mkv"));
  EXPECT_EQ(Slurp(root / "file.mkv"), "an earlier video");
  // With --force the video replaces it, whole.
  ASSERT_EQ(Run(root / "empty", "--video ../file.mkv --force --frames 5"), 0) << Slurp(root / "stderr.txt");
  EXPECT_EQ(Slurp(root / "file.mkv").substr(0, 4), "\x1A\x45\xDF\xA3");  // Matroska's EBML header
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(root / "full"), {}),
            std::vector<fs::path>{root / "full/notes.txt"});
  // The bounds themselves are taken.
  EXPECT_EQ(Run(root / "empty", "--out ../f --frames 1 --png-every 1000000000"), 0)
      << Slurp(root / "stderr.txt");
}

// The script ends the effects before --video-from: no video, and the run
// says so instead of ending as if it had written one.
TEST_F(RenderRun, AVideoThatNeverStartsIsAFailure) {
  EXPECT_EQ(Run(root / "with-module", "--video late.mkv --video-from 100 --device h "
                                      "--keys 2:esc-down,3:esc-up,40:esc-down,41:esc-up"),
            1);
  const std::string err = Slurp(root / "stderr.txt");
  EXPECT_TRUE(err.starts_with("talldrifter-render: late.mkv: not written: the run ended after "))
      << err;
  EXPECT_TRUE(err.ends_with(" frames, before --video-from 100\n")) << err;
  EXPECT_FALSE(fs::exists(root / "with-module/late.mkv"));
}

// --force: an earlier run's files go, whatever else is there stays.
TEST_F(RenderRun, ANonEmptyDirectoryIsUsedOnlyWithForce) {
  ASSERT_EQ(Run(root / "empty", "--out ../g --frames 20 --png-every 5"), 0);
  std::ofstream(root / "g/notes.txt") << "kept";
  fs::create_directories(root / "g/000001.png");  // a directory, not a frame
  EXPECT_EQ(Run(root / "empty", "--out ../g --frames 20 --png-every 7"), 2);
  EXPECT_TRUE(fs::exists(root / "g/000005.png"));
  ASSERT_EQ(Run(root / "empty", "--out ../g --frames 20 --png-every 7 --force"), 0);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(root / "g")) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"000000.png", "000001.png", "000007.png", "000014.png",
                                          "audio.wav", "console.txt", "frames.csv",
                                          "notes.txt"}));
}

struct RateCase {
  const char* what;
  std::string typed;
  int exitCode;
  std::string shown;  // after the device menu's choice
};

// --rate stands for what is typed at the prompt, line by line; console.txt
// holds what the terminal shows, the echo of each line included.
TEST_F(RenderRun, RateLinesAreTypedAtThePromptOneByOne) {
  const std::string& kPrompt = test::kRatePrompt;
  for (const RateCase& c : {
           RateCase{"rejected_then_accepted", "4999\n5000", 0,
                    kPrompt + "4999\r\n" + kPrompt + "5000\r\n"},
           RateCase{"blank_line_then_entry", "\n 14000 Hz\n", 0, kPrompt + "\r\n 14000 Hz\r\n"},
           RateCase{"rejected_then_end_of_input", "14001\n", 1,
                    kPrompt + "14001\r\n" + kPrompt + "\r\n"},
       }) {
    fs::remove_all(root / "r");
    EXPECT_EQ(Run(root / "with-module",
                  "--out ../r --device h --frames 3 --png-every 0 --rate '" + c.typed + "'"),
              c.exitCode)
        << c.what;
    const std::string console = Slurp(root / "r/console.txt");
    const std::string kChoice = "device : h\r\n";
    ASSERT_NE(console.find(kChoice), std::string::npos) << c.what;
    EXPECT_EQ(console.substr(console.find(kChoice) + kChoice.size()), c.shown) << c.what;
  }
  EXPECT_EQ(Slurp(root / "stderr.txt"),
            "talldrifter: no mix rate entered: end of input at the mix-rate prompt\n");
}

// Each output file on a full disk: the run says which file and why, and
// fails.
TEST_F(RenderRun, AFullDiskFailsTheRunNamingTheFile) {
  for (const char* file : {"frames.csv", "console.txt", "audio.wav", "000000.png", "000010.png"}) {
    fs::remove_all(root / "full");
    fs::create_directories(root / "full");
    fs::create_symlink("/dev/full", root / "full" / file);
    EXPECT_EQ(Run(root / "with-module",
                  "--out ../full --force --device h --rate 11000 --frames 20 --png-every 10"),
              1)
        << file;
    EXPECT_EQ(Slurp(root / "stderr.txt"), "talldrifter-render: ../full/" + std::string(file) +
                                              ": No space left on device\n");
  }
}

// The PNG files are written on worker threads, and a failed one is seen 16
// files later, whatever the threads did meanwhile: the run always ends at
// the same frame.
TEST_F(RenderRun, AFailedPngEndsTheRunAtTheSameFrameEveryTime) {
  for (int run = 0; run < 3; ++run) {
    fs::remove_all(root / "late");
    fs::create_directories(root / "late");
    fs::create_symlink("/dev/full", root / "late/000003.png");
    EXPECT_EQ(Run(root / "with-module", "--out ../late --force --device p --frames 100 --png-every 1"), 1);
    EXPECT_EQ(Slurp(root / "stderr.txt"),
              "talldrifter-render: ../late/000003.png: No space left on device\n");
    const std::string csv = Slurp(root / "late/frames.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 3 + 16 + 1) << "header, frames 0..19";
    EXPECT_TRUE(fs::exists(root / "late/000019.png"));
    EXPECT_FALSE(fs::exists(root / "late/000020.png"));
  }
}

// With standard error closed, the program's message must not land in an
// output file opened on its number.
TEST_F(RenderRun, ClosedStandardErrorLeavesTheOutputsClean) {
  const std::string command = "cd '" + (root / "empty").string() + "' && '" TD_RENDER_PATH
                              "' --out ../h --device h --rate 4999 2>&-";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(Slurp(root / "h/frames.csv"), "frame,start_address,line_compare,panel_order\n");
}

}  // namespace
