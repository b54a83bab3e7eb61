#pragma once
// The layout of the BMP file for one frame: header fields, row lengths and
// sizes, all computed before anything is written.
#include <cstddef>
#include <cstdint>

#include "pixels/bitmap.h"

namespace imagefile {

constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBmpInfoHeaderSize = 40;
constexpr size_t kBmpMaskBytes = 12;  // red, green, blue masks of BI_BITFIELDS
constexpr size_t kBmpMaxHeaderSize = kBmpFileHeaderSize + kBmpInfoHeaderSize + kBmpMaskBytes;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

struct BmpLayout {
    uint16_t bitCount = 0;           // 8, 16 or 24 (32-bit frames are stored as 24)
    uint32_t compression = kBiRgb;   // kBiBitfields for 16-bit words that are not 5-5-5
    uint32_t masks[3] = {0, 0, 0};   // red, green, blue; written for kBiBitfields only
    uint32_t colorTableEntries = 0;  // 256 for 8-bit frames
    uint32_t rowPictureBytes = 0;    // picture bytes of one file row
    uint32_t rowBytes = 0;           // L: rowPictureBytes padded to a multiple of 4
    uint32_t headerBytes = 0;        // file header, info header and masks
    uint32_t offBits = 0;
    uint32_t sizeImage = 0;
    uint32_t fileSize = 0;
};

enum class BmpPlan { kOk, kTooLarge };

// Fills `layout` for a frame of a supported depth whose rows fit its
// buffer. kTooLarge when any size would not fit the 32-bit fields.
BmpPlan PlanBmp(const platform::BitmapDescription& description, BmpLayout& layout);

// Writes the file header, the info header and, for BI_BITFIELDS, the
// masks into `out`; returns layout.headerBytes.
size_t FillBmpHeaders(const BmpLayout& layout, const platform::BitmapDescription& description,
                      uint8_t (&out)[kBmpMaxHeaderSize]);

}  // namespace imagefile
