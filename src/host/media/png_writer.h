// Writes frames and RGB images as PNG files, for looking at what the
// emulated VGA produced.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vga/frame.h"

namespace td::media {

// 8-bit RGB from 0x00RRGGBB pixels, row-major. Returns false and fills
// `error` when the file cannot be written.
bool WriteRgbPng(const std::string& path, std::span<const std::uint32_t> pixels, int width,
                 int height, std::string* error = nullptr);

// The 400 visible scan lines of 320 pixels (720 in text mode), without the
// border.
int ActiveFrameWidth(const Frame& frame);
std::vector<std::uint32_t> ActiveFramePixels(const Frame& frame);
bool WriteActiveFramePng(const std::string& path, const Frame& frame,
                         std::string* error = nullptr);

}  // namespace td::media
