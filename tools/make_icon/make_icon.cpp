// make_icon: build-time maker of the desktop icon from one of the committed
// pictures: a square cut out of the picture, its background (the colour of
// the square's corner, as far as it reaches in from the edges) made
// transparent, scaled to SIZE x SIZE with an area filter, written as an
// RGBA PNG.
//
//   make_icon <picture.png> <x> <y> <side> <out.png> <size>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "make_icon: %s: %s\n", path.c_str(), why.c_str());
  std::exit(1);
}

// One palette index per pixel, row after row without padding, so pixel (x, y) is index[y * w + x].
// Palette entries the file does not define stay black.
struct Indexed {
  int w = 0, h = 0;
  std::vector<std::uint8_t> index;
  std::array<std::array<std::uint8_t, 3>, 256> palette{};
};

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

Indexed ReadIndexed(const std::string& path) {
  File f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) Fail(path, "cannot open");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) Fail(path, "libpng init failed");
  Indexed out;
  // libpng reports a failed read by jumping back to this point, where setjmp then returns nonzero,
  // so it has to be in place before the first reading call.
  if (setjmp(png_jmpbuf(png))) Fail(path, "corrupt PNG");
  png_init_io(png, f.get());
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8)
    Fail(path, "must be an 8-bit palette (indexed) PNG");
  out.w = static_cast<int>(png_get_image_width(png, info));
  out.h = static_cast<int>(png_get_image_height(png, info));
  png_colorp plte = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &plte, &count);
  // plte points into memory that libpng owns and png_destroy_read_struct frees, so the colours are
  // copied out.
  for (int i = 0; i < count && i < 256; ++i) out.palette[static_cast<std::size_t>(i)] = {plte[i].red, plte[i].green, plte[i].blue};
  out.index.resize(static_cast<std::size_t>(out.w) * out.h);
  std::vector<png_bytep> rows(static_cast<std::size_t>(out.h));
  // The row pointers lead straight into out.index, so png_read_image decodes in place; index must
  // not be resized before that call is done.
  for (int y = 0; y < out.h; ++y) rows[static_cast<std::size_t>(y)] = &out.index[static_cast<std::size_t>(y) * out.w];
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

// Takes size * size * 4 bytes with straight alpha, that is, colours not multiplied by their alpha,
// as PNG stores them.
void WriteRgba(const std::string& path, int size, const std::vector<std::uint8_t>& rgba) {
  File f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f) Fail(path, "cannot open for writing");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) Fail(path, "libpng init failed");
  if (setjmp(png_jmpbuf(png))) Fail(path, "write error");
  png_init_io(png, f.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) png_write_row(png, &rgba[static_cast<std::size_t>(y) * size * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The deleter of File drops the result of fclose, so buffered bytes are pushed out here, where a
  // failure can still be reported.
  if (std::fflush(f.get()) != 0) Fail(path, "write error");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: make_icon <picture.png> <x> <y> <side> <out.png> <size>\n");
    return 2;
  }
  const std::string in = argv[1];
  const int x0 = std::atoi(argv[2]), y0 = std::atoi(argv[3]), side = std::atoi(argv[4]);
  const int size = std::atoi(argv[6]);
  const Indexed picture = ReadIndexed(in);
  // atoi turns text that is not a number into 0, which is rejected here for side and size but
  // counts as a valid x or y. The division by size further down relies on this check.
  if (side < 1 || size < 1 || x0 < 0 || y0 < 0 || x0 + side > picture.w || y0 + side > picture.h)
    Fail(in, "the square is not inside the picture");

  // The square, premultiplied RGBA in 0..1; the background flooded from the
  // edges is transparent.
  const auto at = [&](int x, int y) { return picture.index[static_cast<std::size_t>(y0 + y) * picture.w + x0 + x]; };
  // Pixels are matched by palette index, so a second palette entry of the same colour does not
  // count as background.
  const std::uint8_t background = at(0, 0);
  std::vector<bool> clear(static_cast<std::size_t>(side) * side, false);
  std::vector<std::pair<int, int>> todo;
  // Every edge pixel is a starting point, since the picture may split the background into separate
  // parts. Corners go in twice, which the clear check makes harmless.
  for (int i = 0; i < side; ++i) todo.insert(todo.end(), {{i, 0}, {i, side - 1}, {0, i}, {side - 1, i}});
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (x < 0 || y < 0 || x >= side || y >= side) continue;
    const std::size_t k = static_cast<std::size_t>(y) * side + x;
    // clear is also the mark for visited pixels; without it neighbours would put each other back
    // on the list for ever. Only the four direct neighbours are followed, so background enclosed
    // by the drawing stays opaque.
    if (clear[k] || at(x, y) != background) continue;
    clear[k] = true;
    todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }

  // Each icon pixel averages the part of the square it covers.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  // Source pixels per icon pixel, often a fraction. With side 48 and size 32 it is 1.5, so icon
  // column 1 covers 1.5 to 3.0: source column 1 weighs 0.5, column 2 weighs 1, and column 3 has no
  // width and is skipped.
  const double scale = static_cast<double>(side) / size;
  for (int oy = 0; oy < size; ++oy) {
    for (int ox = 0; ox < size; ++ox) {
      double sum[4] = {0, 0, 0, 0}, area = 0;
      const double fx0 = ox * scale, fx1 = (ox + 1) * scale, fy0 = oy * scale, fy1 = (oy + 1) * scale;
      for (int sy = static_cast<int>(fy0); sy < std::min(side, static_cast<int>(fy1) + 1); ++sy) {
        const double hy = std::min<double>(fy1, sy + 1) - std::max<double>(fy0, sy);
        if (hy <= 0) continue;
        for (int sx = static_cast<int>(fx0); sx < std::min(side, static_cast<int>(fx1) + 1); ++sx) {
          const double wx = std::min<double>(fx1, sx + 1) - std::max<double>(fx0, sx);
          if (wx <= 0) continue;
          const double weight = wx * hy;
          area += weight;
          // A cleared pixel has already counted in area but adds no colour, so it lowers the alpha
          // without tinting the edge. If half the area is clear, alpha is 0.5 and is stored as
          // 128.
          if (clear[static_cast<std::size_t>(sy) * side + sx]) continue;
          const auto& c = picture.palette[at(sx, sy)];
          for (int i = 0; i < 3; ++i) sum[i] += weight * c[static_cast<std::size_t>(i)] / 255.0;
          sum[3] += weight;
        }
      }
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(oy) * size + ox) * 4];
      const double alpha = sum[3] / area;
      for (int i = 0; i < 3; ++i) {
        // Dividing by the opaque weight undoes the premultiplication. Where nothing opaque was
        // covered that would be 0 / 0, so the colour is set to black.
        out[i] = static_cast<std::uint8_t>(sum[3] > 0 ? std::clamp(sum[i] / sum[3], 0.0, 1.0) * 255.0 + 0.5 : 0);
      }
      out[3] = static_cast<std::uint8_t>(std::clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);
    }
  }
  WriteRgba(argv[5], size, rgba);
  return 0;
}
