#pragma once
// Compresses rows into a baseline JPEG file with libjpeg.
#include <cstdint>
#include <functional>
#include <string>

#include "imagefile/image_writer.h"
#include "imagefile/rgb_convert.h"
#include "pixels/bitmap.h"

namespace imagefile {

constexpr int kJpegWritten = 0;
constexpr int kJpegNotOpened = 1;  // grabbing stopped, the user told
constexpr int kJpegFailed = 2;     // the library's or the file's error shown; grabbing goes on

// How the rows handed to the library lay out a pixel: packed red, green,
// blue, or a frame's own blue, green, red (and one unused byte). libjpeg
// turns each into the same YCbCr samples, so the file does not depend on it.
enum class JpegLayout { kRgb, kBgr, kBgrx };

// The layout the frame's own rows can be compressed in; false when they
// must be converted to RGB first (8 and 16 bits, and channel orders the
// conversion would not read as blue, green, red).
bool DirectJpegLayout(const platform::BitmapDescription& description, JpegLayout* layout);

// `height` rows of `width` pixels, handed to the library one at a time
// from the top; a row pointer need only stay valid until the next call.
struct JpegRows {
    int32_t width = 0;
    int32_t height = 0;
    JpegLayout layout = JpegLayout::kRgb;
    std::function<const uint8_t*(int32_t y)> row;
};

// The file appears under `imagePath` only when it was written completely;
// on any failure the previous file stays.
int WriteJpegFile(const std::string& imagePath, int quality, const JpegRows& rows, ImageWriteHost& host);
int WriteJpegFile(const std::string& imagePath, int quality, const RgbImage& image, ImageWriteHost& host);

}  // namespace imagefile
