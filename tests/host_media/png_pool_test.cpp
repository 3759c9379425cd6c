// The PNG files written on worker threads: every file holds its image, and
// a failed file is reported by the same later call whatever the threads'
// timing, the first failure first.
#include "host/media/png_pool.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace td::media {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 37;
constexpr int kHeight = 11;

std::vector<std::uint32_t> Image(int seed) {
  std::vector<std::uint32_t> pixels(kWidth * kHeight);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<std::uint32_t>((i * 2654435761u + static_cast<std::uint32_t>(seed)) &
                                           0xFFFFFF);
  }
  return pixels;
}

std::vector<std::uint32_t> ReadBack(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_BGRA;
  std::vector<std::uint32_t> pixels(PNG_IMAGE_SIZE(image) / 4);
  png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
  for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

class PngPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("png_pool_test." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Image i goes to i.png, or into a missing folder where it cannot.
  std::string PathFor(int i, bool fails) const {
    return (dir / (fails ? "missing/" : "") / (std::to_string(i) + ".png")).string();
  }
  fs::path dir;
  UnfinishedFiles files;
};

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(PngPoolTest, EveryFileHoldsItsImage) {
  PngPool pool(4, 3, files);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(pool.add(PathFor(i, false), Image(i), kWidth, kHeight), std::nullopt);
  }
  EXPECT_EQ(pool.finish(), std::nullopt);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ReadBack(PathFor(i, false)), Image(i)) << i;
}

// With three images in flight, image k's outcome comes back from add()
// number k + 3, and finish() gives the first failure of those left.
TEST_F(PngPoolTest, FailuresComeBackAFixedNumberOfImagesLaterInOrder) {
  const std::vector<int> failing{2, 3, 8, 9};
  for (int threads : {1, 4}) {
    PngPool pool(threads, 3, files);
    std::vector<int> reportedAt;
    for (int i = 0; i < 10; ++i) {
      const bool fails = std::find(failing.begin(), failing.end(), i) != failing.end();
      if (HostResult error = pool.add(PathFor(i, fails), Image(i), kWidth, kHeight)) {
        EXPECT_EQ(error->message, PathFor(i - 3, true) + ": No such file or directory");
        reportedAt.push_back(i);
      }
    }
    EXPECT_EQ(reportedAt, (std::vector<int>{5, 6})) << threads << " threads";
    const HostResult last = pool.finish();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->message, PathFor(8, true) + ": No such file or directory");
    EXPECT_EQ(pool.finish(), std::nullopt);  // nothing left
  }
}

// A file cut short (here by a file size limit, as a full disk cuts it) is
// removed: every name left holds a whole image. The failure names the file
// as asked for, not its unfinished name.
TEST_F(PngPoolTest, AFileThatCannotBeWrittenWholeIsRemoved) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
  std::vector<std::uint32_t> big(kWidth * kHeight * 40);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint32_t>(i * 2654435761u);
  rlimit limit = before;
  limit.rlim_cur = 2000;  // bytes: a small image fits, the big one does not
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  HostResult failure;
  {
    PngPool pool(2, 4, files);
    EXPECT_EQ(pool.add((dir / "small.png").string(), Image(1), kWidth, kHeight), std::nullopt);
    EXPECT_EQ(pool.add((dir / "big.png").string(), big, kWidth, kHeight * 40), std::nullopt);
    failure = pool.finish();
  }
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->message, (dir / "big.png").string() + ": File too large");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"small.png"});
  EXPECT_EQ(ReadBack(dir / "small.png"), Image(1));
}

// A name that is a link on purpose is written through, not replaced.
TEST_F(PngPoolTest, ALinkOfTheNameIsWrittenThrough) {
  fs::create_symlink(dir / "target.png", dir / "link.png");
  PngPool pool(1, 1, files);
  EXPECT_EQ(pool.add((dir / "link.png").string(), Image(3), kWidth, kHeight), std::nullopt);
  EXPECT_EQ(pool.finish(), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
  EXPECT_EQ(ReadBack(dir / "target.png"), Image(3));
}

}  // namespace
}  // namespace td::media
