#include "host/media/png_writer.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace td {

namespace {

// libpng's errors: the reason is kept (the system's, when a write failed)
// instead of being printed, and the write is abandoned.
struct PngFailure {
  int error = 0;
  const char* message = "";
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  failure->error = errno;
  failure->message = message;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

bool WriteRgbPng(const std::string& path, std::span<const std::uint32_t> pixels, int width,
                 int height, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = path + ": " + why;
    return false;
  };
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return fail("bad image size");
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                       &std::fclose);
  if (!file) return fail(std::strerror(errno));
  PngFailure failure;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, &OnPngError, &OnPngWarning);
  errno = 0;
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return fail("out of memory");
  }
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return fail(failure.error != 0 ? std::strerror(failure.error) : failure.message);
  }
  png_init_io(png, file.get());
  // Speed over size: the fastest deflate level and no row filters make a
  // frame four times faster than libpng's defaults, the file about half
  // as large again; the pixels are the same.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* src = pixels.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      row[3 * x + 0] = static_cast<png_byte>(src[x] >> 16);
      row[3 * x + 1] = static_cast<png_byte>(src[x] >> 8);
      row[3 * x + 2] = static_cast<png_byte>(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // On a full disk the file's last bytes fail only when flushed or closed.
  if (std::fflush(file.get()) != 0) return fail(std::strerror(errno));
  if (std::fclose(file.release()) != 0) return fail(std::strerror(errno));
  return true;
}

bool WriteFramePng(const std::string& path, const Frame& frame, std::string* error) {
  return WriteRgbPng(path, frame.pixels, frame.width, frame.height, error);
}

int ActiveFrameWidth(const Frame& frame) {
  return frame.textMode ? Frame::kTextActiveWidth : Frame::kActiveWidth;
}

std::vector<std::uint32_t> ActiveFramePixels(const Frame& frame) {
  const int width = ActiveFrameWidth(frame);
  std::vector<std::uint32_t> active(static_cast<std::size_t>(width) * Frame::kActiveHeight);
  for (int s = 0; s < Frame::kActiveHeight; ++s) {
    const std::uint32_t* line = &frame.pixels[static_cast<std::size_t>(Frame::kBorderTop + s) *
                                                  static_cast<std::size_t>(frame.width) +
                                              static_cast<std::size_t>(frame.borderLeft())];
    std::copy(line, line + width, active.begin() + static_cast<std::ptrdiff_t>(s) * width);
  }
  return active;
}

bool WriteActiveFramePng(const std::string& path, const Frame& frame, std::string* error) {
  return WriteRgbPng(path, ActiveFramePixels(frame), ActiveFrameWidth(frame), Frame::kActiveHeight,
                     error);
}

}  // namespace td
