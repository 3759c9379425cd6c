#include "host/media/png_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace td::media {

namespace {

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// One chunk: length, type, data, CRC-32 of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data,
              std::size_t size) {
  Put32(out, static_cast<std::uint32_t>(size));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  Put32(out, libdeflate_crc32(0, out.data() + typeAt, size + 4));
}

}  // namespace

// The file is put together here rather than through libpng: libdeflate
// compresses a frame faster than zlib's fastest level (the figures:
// bench/README.md, the renderer), and the frames' PNG files are the
// renderer's slowest stage. 8-bit RGB, no
// interlacing, every row unfiltered.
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
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  // The rows as PNG filters them: a filter byte (0, none), then R, G, B.
  // The buffers are left uninitialised: every byte is written before use.
  const std::size_t rowsSize = h * (1 + 3 * w);
  std::unique_ptr<std::uint8_t[]> rows(new std::uint8_t[rowsSize]);
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* row = &rows[y * (1 + 3 * w)];
    *row++ = 0;
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint32_t p = pixels[y * w + x];
      *row++ = static_cast<std::uint8_t>(p >> 16);
      *row++ = static_cast<std::uint8_t>(p >> 8);
      *row++ = static_cast<std::uint8_t>(p);
    }
  }
  std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
      libdeflate_alloc_compressor(1), &libdeflate_free_compressor);
  if (!compressor) return fail("out of memory");
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), rowsSize);
  std::unique_ptr<std::uint8_t[]> deflated(new std::uint8_t[bound]);
  const std::size_t deflatedSize =
      libdeflate_zlib_compress(compressor.get(), rows.get(), rowsSize, deflated.get(), bound);
  if (deflatedSize == 0) return fail("cannot compress");

  static constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> file(kSignature.begin(), kSignature.end());
  file.reserve(deflatedSize + 64);
  std::vector<std::uint8_t> header;
  Put32(header, static_cast<std::uint32_t>(width));
  Put32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter set, no interlace
  PutChunk(file, "IHDR", header.data(), header.size());
  PutChunk(file, "IDAT", deflated.get(), deflatedSize);
  PutChunk(file, "IEND", nullptr, 0);

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!out) return fail(std::strerror(errno));
  if (std::fwrite(file.data(), 1, file.size(), out.get()) != file.size()) {
    return fail(std::strerror(errno));
  }
  // On a full disk the file's last bytes fail only when flushed or closed.
  if (std::fflush(out.get()) != 0) return fail(std::strerror(errno));
  if (std::fclose(out.release()) != 0) return fail(std::strerror(errno));
  return true;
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

}  // namespace td::media
