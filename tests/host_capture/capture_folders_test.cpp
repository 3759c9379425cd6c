// Where captures go, and their numbers: one sequence across every kind and
// folder, above every capture already there.
#include "host/capture/capture_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "fixtures/temp_dir.h"
#include "host/capture/numbered_file.h"

namespace td::capture {
namespace {

namespace fs = std::filesystem;

// One lookup: the text of a user-dirs file, the variable asked for and the folder expected. An
// empty `found` means the text gives no usable folder for that key, whether the line is absent or
// in a form that is refused.
struct UserDirCase {
  const char* what;
  const char* file;
  const char* key;
  std::optional<std::string> found;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const UserDirCase& c, std::ostream* os) { *os << c.what; }

class UserDirTest : public testing::TestWithParam<UserDirCase> {};

// UserDir takes the file's text, not its path, so no real home folder is read. The fixed home is
// what `$HOME` turns into: `$HOME/Bilder` gives /home/ann/Bilder.
TEST_P(UserDirTest, ReadsTheConventionsForms) {
  const UserDirCase& c = GetParam();
  EXPECT_EQ(UserDir(c.file, c.key, "/home/ann"), c.found);
}

// As xdg-user-dirs-update writes the file, and what a shell would make of
// lines it does not write (none of them is run).
INSTANTIATE_TEST_SUITE_P(
    Lines, UserDirTest,
    testing::Values(
        UserDirCase{"home_relative",
                    "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                    "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
                    "XDG_PICTURES_DIR", "/home/ann/Bilder"},
        UserDirCase{"absolute", "XDG_VIDEOS_DIR=\"/srv/films\"\n", "XDG_VIDEOS_DIR", "/srv/films"},
        UserDirCase{"spaces_and_escapes", "  XDG_VIDEOS_DIR = \"$HOME/My \\\"Videos\\\"\"  \r\n",
                    "XDG_VIDEOS_DIR", "/home/ann/My \"Videos\""},
        UserDirCase{"last_line_wins", "XDG_VIDEOS_DIR=\"$HOME/a\"\nXDG_VIDEOS_DIR=\"$HOME/b\"",
                    "XDG_VIDEOS_DIR", "/home/ann/b"},
        UserDirCase{"home_itself", "XDG_VIDEOS_DIR=\"$HOME\"\n", "XDG_VIDEOS_DIR", "/home/ann"},
        UserDirCase{"missing", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "XDG_VIDEOS_DIR", std::nullopt},
        UserDirCase{"commented", "#XDG_VIDEOS_DIR=\"$HOME/v\"\n", "XDG_VIDEOS_DIR", std::nullopt},
        UserDirCase{"relative", "XDG_VIDEOS_DIR=\"Videos\"\n", "XDG_VIDEOS_DIR", std::nullopt},
        UserDirCase{"unquoted", "XDG_VIDEOS_DIR=$HOME/v\n", "XDG_VIDEOS_DIR", std::nullopt},
        UserDirCase{"command", "XDG_VIDEOS_DIR=\"$(touch /tmp/x)\"\n", "XDG_VIDEOS_DIR",
                    std::nullopt},
        UserDirCase{"other_variable", "XDG_VIDEOS_DIR=\"$HOMEX/v\"\n", "XDG_VIDEOS_DIR",
                    std::nullopt},
        UserDirCase{"prefix_of_key", "XDG_VIDEOS_DIRS=\"/v\"\n", "XDG_VIDEOS_DIR", std::nullopt}),
    [](const auto& param) { return std::string(param.param.what); });

// "." needs both a writable current directory and a terminal; losing either one sends captures to
// the user's folders. Without a home there is nowhere else to go, so "." comes back even when
// neither holds.
TEST(CaptureFolders, TheCurrentDirectoryOnlyFromATerminalWhereItCanBeWritten) {
  // Only the pictures folder is named here, so the recordings have to fall back to Videos under
  // the home on their own.
  const std::string dirs = "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  struct Case {
    bool writable, terminal;
    std::string home;
    // With nullopt both folders take their default names, Pictures and Videos under the home.
    std::optional<std::string> userDirs;
    CaptureFolders folders;
  };
  const Case cases[] = {
      {true, true, "/home/ann", dirs, {".", "."}},
      {false, true, "/home/ann", dirs, {"/home/ann/Bilder", "/home/ann/Videos"}},
      {true, false, "/home/ann", dirs, {"/home/ann/Bilder", "/home/ann/Videos"}},
      {false, false, "/home/ann", std::nullopt, {"/home/ann/Pictures", "/home/ann/Videos"}},
      {false, false, "", dirs, {".", "."}},
  };
  for (const Case& c : cases) {
    const CaptureFolders got = ChooseCaptureFolders({c.writable, c.terminal, c.home, c.userDirs});
    EXPECT_EQ(got.pictures, c.folders.pictures) << c.writable << c.terminal << c.home;
    EXPECT_EQ(got.recordings, c.folders.recordings) << c.writable << c.terminal << c.home;
  }
}

// 0 means "not a capture". A name counts only with the exact prefix, at least four digits and an
// extension, with -scanlines allowed between the number and the extension.
TEST(CaptureNumber, OfCaptureNamesOnly) {
  EXPECT_EQ(CaptureNumber("talldrifter-0012.png"), 12u);
  EXPECT_EQ(CaptureNumber("talldrifter-0012-scanlines.png"), 12u);
  EXPECT_EQ(CaptureNumber("talldrifter-12345.mkv"), 12345u);
  EXPECT_EQ(CaptureNumber("talldrifter-012.png"), 0u);
  EXPECT_EQ(CaptureNumber("talldrifter-0012"), 0u);
  EXPECT_EQ(CaptureNumber("talldrifter-0012x.png"), 0u);
  EXPECT_EQ(CaptureNumber("xtalldrifter-0012.png"), 0u);
  // Eleven digits are more than 32 bits can hold (4294967295 at most); the name is refused, not
  // wrapped round to some other number.
  EXPECT_EQ(CaptureNumber("talldrifter-99999999999.png"), 0u);
}

// A new run's captures number on above every capture in either folder,
// whatever its kind.
TEST(NumberedFiles, OneSequenceAcrossKindsAndFolders) {
  const test::TempDir temp;
  const std::string pictures = (temp.path() / "Pictures").string();
  const std::string videos = (temp.path() / "Videos").string();
  fs::create_directories(pictures);
  fs::create_directories(videos);
  std::ofstream(pictures + "/talldrifter-0001.png");
  std::ofstream(videos + "/talldrifter-0002.mkv");
  std::ofstream(pictures + "/talldrifter-0003.png");
  std::ofstream(videos + "/talldrifter-0005.wav");
  // The highest number on disk is 5, in the videos folder. The next is therefore 6 even for a
  // picture, and the gap at 4 stays empty.
  NumberedFiles files({pictures, videos});
  std::string path, lines;
  // The result holds an error only on failure, hence ASSERT_FALSE. One call makes both names, so a
  // picture and its scan lines share number 6.
  ASSERT_FALSE(files.create(pictures, ".png", path, "-scanlines.png", lines));
  EXPECT_EQ(path, pictures + "/talldrifter-0006.png");
  EXPECT_EQ(lines, pictures + "/talldrifter-0006-scanlines.png");
  ASSERT_FALSE(files.create(videos, ".wav", path));
  EXPECT_EQ(path, videos + "/talldrifter-0007.wav");
  // A number given before and removed is not given again.
  fs::remove(path);
  // With 0007 removed the highest file left is 0006, so the folders alone would give 7 again.
  // Getting 8 shows that the object remembers what it gave out.
  ASSERT_FALSE(files.create(videos, ".mkv", path));
  EXPECT_EQ(path, videos + "/talldrifter-0008.mkv");
  // Another program's capture meanwhile.
  std::ofstream(pictures + "/talldrifter-0020.png");
  // Memory alone would give 9 here; 21 needs the folders looked at again after the object was
  // made.
  ASSERT_FALSE(files.create(pictures, ".png", path));
  EXPECT_EQ(path, pictures + "/talldrifter-0021.png");
}

TEST(NumberedFiles, MakesAMissingFolderWithItsParents) {
  const test::TempDir temp;
  // Neither "home" nor "Videos" exists yet, so both levels have to be made.
  const std::string videos = (temp.path() / "home" / "Videos").string();
  NumberedFiles files({videos});
  std::string path;
  ASSERT_FALSE(files.create(videos, ".wav", path));
  EXPECT_EQ(path, videos + "/talldrifter-0001.wav");
  // create() leaves a file under the name it returns, which keeps the number taken before anything
  // is written to it.
  EXPECT_TRUE(fs::exists(path));
  // A file where the folder should be: one line saying so.
  std::ofstream((temp.path() / "file").string());
  // A regular file as the parent stops even root from making the folder, which removed write
  // permission would not.
  const std::string blocked = (temp.path() / "file" / "Videos").string();
  NumberedFiles none({blocked});
  const HostResult error = none.create(blocked, ".wav", path);
  ASSERT_TRUE(error);
  EXPECT_NE(error->message.find("cannot make the folder"), std::string::npos) << error->message;
}

}  // namespace
}  // namespace td::capture
