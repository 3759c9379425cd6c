// The embedding path: embed_picture accepts only 320x200 8-bit indexed PNGs
// with BasePalette and stores their indices unchanged, and the program's
// pictures are exactly the committed PNG files.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/base_palette.h"
#include "assets/pictures.h"
#include "fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the embedding program as a separate process on small PNG files made with libpng, then
// judges it by its exit status and by the source file it generates. WriteFixture turns a Png
// description into a file, RunEmbed calls the program on it, and ParseArray reads the numbers back
// out of the result. The defaults below describe an acceptable file, so a test changes only the
// property it is about. The last test needs no process: it decodes PNG files with ReadIndexed and
// compares them with the arrays linked into the test.
struct Png {
  int w = 320, h = 200;
  int colourType = PNG_COLOR_TYPE_PALETTE;
  int paletteSize = 256;
  int alteredEntry = -1;  // palette entry to spoil
  // Row by row, w * h bytes; left empty, WriteFixture makes up a pattern. Supplied pixels suit
  // one-channel images only, as the lookup steps by w.
  std::vector<std::uint8_t> pixels;
};

void WriteFixture(const fs::path& path, const Png& p) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(p.w), png_uint_32(p.h), 8, p.colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const int channels = p.colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
  if (p.colourType == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_color> plte(static_cast<std::size_t>(p.paletteSize));
    for (int i = 0; i < p.paletteSize; ++i) {
      const td::Rgb6& c = td::BasePalette[static_cast<std::size_t>(i)];
      plte[std::size_t(i)] = {td::Dac6To8(c.r), td::Dac6To8(c.g), td::Dac6To8(c.b)};
    }
    // Flipping one bit moves red by exactly 16 whatever its value, so the entry is sure to differ.
    if (p.alteredEntry >= 0) plte[std::size_t(p.alteredEntry)].red ^= 0x10;
    png_set_PLTE(png, info, plte.data(), p.paletteSize);
  }
  png_write_info(png, info);
  std::vector<std::uint8_t> row(std::size_t(p.w) * channels);
  // The made-up pattern wraps at paletteSize, so indices stay inside even a short palette: with 16
  // entries, x = 10 and y = 9 give 3.
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w * channels; ++x)
      row[std::size_t(x)] = p.pixels.empty() ? std::uint8_t((x + y) % p.paletteSize) : p.pixels[std::size_t(y * p.w + x)];
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

int RunEmbed(const fs::path& in, const fs::path& out) {
  const std::string cmd = std::string("\"") + EMBED_PICTURE_EXE + "\" \"" + in.string() + "\" \"" + out.string() +
                          "\" FixturePicture 2>/dev/null";
  // The result is a wait status on POSIX, not the plain exit code, so callers compare it only with
  // 0.
  return std::system(cmd.c_str());
}

// The byte values of the array in a generated source file.
std::vector<int> ParseArray(const fs::path& cpp) {
  std::ifstream f(cpp);
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string text = ss.str();
  const std::size_t open = text.find("{{"), close = text.find("}}");
  std::vector<int> values;
  // Skips both opening braces: "{{1, 2}}" has open 0 and close 6, which leaves the four characters
  // "1, 2".
  std::stringstream body(text.substr(open + 2, close - open - 2));
  std::string item;
  // Text after a trailing comma holds no digit and is passed over, since std::stoi would throw on
  // it.
  while (std::getline(body, item, ','))
    if (item.find_first_of("0123456789") != std::string::npos) values.push_back(std::stoi(item));
  return values;
}

class EmbedPicture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  td::test::TempDir temp_;
  // Initialised from temp_, which must therefore stay declared before it.
  const fs::path& dir_ = temp_.path();
};

TEST_F(EmbedPicture, StoresIndicesUnchanged) {
  Png p;
  p.pixels.resize(64000);
  // Seven is odd, so any 256 neighbours in a row take every byte value, and each row is offset by
  // 193 from the one above (pixel 320 is 2241 & 0xFF = 193). Lost, shifted or swapped rows
  // therefore show.
  for (int i = 0; i < 64000; ++i) p.pixels[std::size_t(i)] = std::uint8_t((i * 7 + i / 320) & 0xFF);
  WriteFixture(dir_ / "ok.png", p);
  ASSERT_EQ(RunEmbed(dir_ / "ok.png", dir_ / "ok.cpp"), 0);
  const std::vector<int> values = ParseArray(dir_ / "ok.cpp");
  ASSERT_EQ(values.size(), 64000u);
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(values[std::size_t(i)], p.pixels[std::size_t(i)]) << "byte " << i;
}

TEST_F(EmbedPicture, RefusesWrongFiles) {
  struct Case {
    const char* name;
    Png png;
  };
  Case cases[] = {{"wide", {}}, {"short", {}}, {"rgb", {}}, {"small_palette", {}}, {"other_palette", {}}};
  cases[0].png.w = 321;
  cases[1].png.h = 199;
  cases[2].png.colourType = PNG_COLOR_TYPE_RGB;
  cases[3].png.paletteSize = 16;
  cases[4].png.alteredEntry = 77;
  for (const Case& c : cases) {
    const fs::path in = dir_ / (std::string(c.name) + ".png"), out = dir_ / (std::string(c.name) + ".cpp");
    WriteFixture(in, c.png);
    EXPECT_NE(RunEmbed(in, out), 0) << c.name;
    // A refusal must also leave no output behind; each case has its own file name, so an earlier
    // one cannot disturb this.
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }
  EXPECT_NE(RunEmbed(dir_ / "missing.png", dir_ / "missing.cpp"), 0);
}

// The program carries exactly the committed picture files.
std::vector<std::uint8_t> ReadIndexed(const fs::path& path) {
  std::vector<std::uint8_t> pixels;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // The empty result fails the caller's size check.
  if (!f) return pixels;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // One byte per pixel: the file must be 8-bit with a single channel, or the rows would overrun
  // this buffer.
  pixels.resize(std::size_t(w) * h);
  std::vector<png_bytep> rows(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + std::size_t(y) * w;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return pixels;
}

TEST(EmbeddedPictures, MatchTheCommittedFiles) {
  const std::pair<const char*, const td::Picture*> files[] = {{"title.png", &td::TitlePicture},
                                                              {"panel1.png", &td::PanelPicture1},
                                                              {"panel2.png", &td::PanelPicture2},
                                                              {"panel3.png", &td::PanelPicture3},
                                                              {"panel4.png", &td::PanelPicture4}};
  for (auto [file, picture] : files) {
    const std::vector<std::uint8_t> png = ReadIndexed(fs::path(PICTURE_DIR) / file);
    // Checked first because std::equal reads as many picture bytes as the PNG has.
    ASSERT_EQ(png.size(), 64000u) << file;
    EXPECT_TRUE(std::equal(png.begin(), png.end(), picture->begin())) << file;
  }
}

}  // namespace
