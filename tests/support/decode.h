// Reading back what the program wrote, for the capture tests: PNG files
// with libpng, videos and sound with FFmpeg's own tools (ffprobe, ffmpeg).
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace td::test {

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Standard output of a shell command, without its last line end.
inline std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// ffprobe's values of `entries` (comma-separated) for stream `stream`
// ("v", "a"), one a line; `count` decodes the file to count its frames.
inline std::string Probe(const std::filesystem::path& file, const std::string& stream,
                         const std::string& entries, bool count = false) {
  return Output("ffprobe -v error " + std::string(count ? "-count_frames " : "") +
                "-select_streams " + stream + " -show_entries stream=" + entries +
                " -of default=nw=1:nk=1 '" + file.string() + "'");
}

// The sound of a file decoded to 16-bit mono samples at its own rate.
inline std::string DecodedSound(const std::filesystem::path& file) {
  return Output("ffmpeg -v error -i '" + file.string() + "' -map 0:a -f s16le -ac 1 -");
}

// 0x00RRGGBB pixels of a PNG file; empty when it cannot be read.
inline std::vector<std::uint32_t> ReadPng(const std::filesystem::path& path, int& w, int& h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<std::uint32_t> pixels;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return pixels;
  image.format = PNG_FORMAT_BGRA;
  w = static_cast<int>(image.width);
  h = static_cast<int>(image.height);
  pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
  for (auto& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

}  // namespace td::test
