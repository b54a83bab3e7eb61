#pragma once
// Conversion of a frame's pixels to packed RGB, for the layouts the JPEG
// library cannot read itself.
#include <cstdint>
#include <vector>

#include "pixels/bitmap.h"

namespace imagefile {

// Rows top first, 3 x width bytes each with no fill between rows; every
// pixel is red, green, blue.
struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Converts one row at a time of a frame of a supported depth. 16-bit words
// are read through the description's masks, as 5-5-5 when it has none;
// 24- and 32-bit pixels are blue, green, red (and one unused byte).
class RgbRowConverter {
public:
    RgbRowConverter(const platform::BitmapDescription& description, const platform::Palette& palette);
    // bmWidth pixels from `from` into 3 x bmWidth bytes at `to`.
    void Convert(const uint8_t* from, uint8_t* to) const;

private:
    // One channel of a 16-bit word: isolate by mask, then scale to 8 bits
    // by shifting, so 5 bits of 31 give 248 and 6 bits of 63 give 252.
    struct Channel {
        explicit Channel(uint32_t mask);
        uint8_t operator()(uint32_t word) const;
        uint32_t mask = 0;
        int shift = 0;  // position of the mask's lowest bit
        int bits = 0;
    };

    int32_t width_;
    int bitsPerPixel_;
    const platform::Palette& palette_;
    Channel channels_[3];
};

// Converts the frame's buffer (bmWidthBytes x bmHeight, rows top first)
// of a supported depth whose rows fit the buffer.
void ConvertToRgb(const platform::BitmapDescription& description, const uint8_t* pixels,
                  const platform::Palette& palette, RgbImage& out);

}  // namespace imagefile
