#pragma once
// The packed RGB copy of a frame that the JPEG writer compresses.
#include <cstdint>
#include <vector>

#include "platform/bitmap.h"

namespace imagefile {

// Rows top first, 3 x width bytes each with no fill between rows; every
// pixel is red, green, blue.
struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Converts the frame's buffer (bmWidthBytes x bmHeight, rows top first)
// of a supported depth whose rows fit the buffer. 16-bit words are read
// through the description's masks, as 5-5-5 when it has none.
void ConvertToRgb(const platform::BitmapDescription& description, const uint8_t* pixels,
                  const platform::Palette& palette, RgbImage& out);

}  // namespace imagefile
