// The PNG files written on worker threads: every file holds its image, and
// a failed file is reported by the same later call whatever the threads'
// timing, the first failure first.
#include "host/media/png_pool.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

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
};

TEST_F(PngPoolTest, EveryFileHoldsItsImage) {
  PngPool pool(4, 3);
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
    PngPool pool(threads, 3);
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

}  // namespace
}  // namespace td::media
