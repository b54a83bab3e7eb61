#pragma once
// The pixel buffer of a frame: bmWidthBytes x bmHeight bytes, rows top first.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/bitmap.h"

namespace imagefile {

// 1, 2, 3 or 4 for the depths the writers take (8, 16, 24, 32); 0 otherwise.
int BytesPerPixel(int bitsPerPixel);
inline bool IsSupportedDepth(int bitsPerPixel) { return BytesPerPixel(bitsPerPixel) != 0; }

// True when every row's pixels lie inside its bmWidthBytes, so reading a
// row never runs into the next one or past the buffer. Depth must be supported.
bool RowsFitBuffer(const platform::BitmapDescription& description);

size_t PixelBufferSize(const platform::BitmapDescription& description);

// The frame's pixel bytes as GetBitmapBits gives them.
std::vector<uint8_t> ReadPixels(const platform::Bitmap& bitmap,
                                const platform::BitmapDescription& description);

}  // namespace imagefile
