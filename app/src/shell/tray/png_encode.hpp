#pragma once
// PNG files of straight (not premultiplied) 8-bit RGBA images, rows from the top, not interlaced.

#include <cstdint>
#include <vector>

namespace tesmo {

// The PNG file of a width × height RGBA image (4 bytes a pixel); empty when the sizes and the pixels disagree.
std::vector<std::uint8_t> encode_png_rgba(std::uint32_t width, std::uint32_t height,
                                          const std::vector<std::uint8_t>& rgba);

}  // namespace tesmo
