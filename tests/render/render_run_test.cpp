// talldrifter-render run as a user runs it: the whole program, scripted,
// its outputs checked and a second run compared byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/dialogue_text.h"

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
    root = fs::temp_directory_path() /
           ("td-render-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "with-module");
    fs::create_directories(root / "empty");
    fs::copy_file(TD_MODULE_PATH, root / "with-module" / "ZEPSND.MOD");
  }
  void TearDown() override { fs::remove_all(root); }

  // Runs the renderer in `dir` with `args`; returns its exit code.
  int Run(const fs::path& dir, const std::string& args) {
    const std::string command = "cd '" + dir.string() + "' && '" TD_RENDER_PATH "' " + args +
                                " >/dev/null 2>'" + (root / "stderr.txt").string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path root;
};

TEST_F(RenderRun, WholeProgramWithSoundIsReproducible) {
  const std::string args = "--device h --rate 11000 --frames 760 --png-every 250 --clock 01:02:03.04";
  ASSERT_EQ(Run(root / "with-module", "--out ../a " + args), 0) << Slurp(root / "stderr.txt");
  ASSERT_EQ(Run(root / "with-module", "--out ../b " + args), 0) << Slurp(root / "stderr.txt");

  EXPECT_EQ(Slurp(root / "a/console.txt"),
            test::kTitleLines + test::kMenuWithSound + "h\r\n" + test::kRatePrompt);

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

TEST_F(RenderRun, MissingModuleAbortsWithTheStatusLines) {
  EXPECT_EQ(Run(root / "empty", "--out ../c --device h --rate 11000 --png-every 0"), 1);
  const std::string console = Slurp(root / "c/console.txt");
  EXPECT_NE(console.find("Not a mod\r\nInternal Error occured! Program aborted.\r\n"), std::string::npos)
      << console;
  EXPECT_EQ(Csv(root / "c/frames.csv").size(), 1u);  // never left text mode
}

TEST_F(RenderRun, NoSoundWritesAnEmptyTrack) {
  EXPECT_EQ(Run(root / "empty", "--out ../d --device p --frames 20 --png-every 0"), 0);
  EXPECT_EQ(fs::file_size(root / "d/audio.wav"), 44u);
  EXPECT_EQ(Csv(root / "d/frames.csv").size(), 21u);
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

TEST_F(RenderRun, BadScriptsAreRejectedBeforeAnythingRuns) {
  for (const char* args : {"--out ../e --keys 2:esc", "--out ../e --clock 25:00:00.00",
                           "--out ../e --frames 0", "--device"}) {
    EXPECT_EQ(Run(root / "empty", args), 2) << args;
  }
  EXPECT_FALSE(fs::exists(root / "e/frames.csv"));
}

}  // namespace
