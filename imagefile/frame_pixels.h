#pragma once
// The pixels of a frame as the writers read them: rows in place in the
// bitmap, top first, only the first bmWidth pixels of each taken.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pixels/bitmap.h"

namespace imagefile {

// 1, 2, 3 or 4 for the depths the writers take (8, 16, 24, 32); 0 otherwise.
int BytesPerPixel(int bitsPerPixel);
inline bool IsSupportedDepth(int bitsPerPixel) { return BytesPerPixel(bitsPerPixel) != 0; }

// True when every row's pixels lie inside its bmWidthBytes, so reading a
// row never runs into the next one or past the buffer. Depth must be supported.
bool RowsFitBuffer(const platform::BitmapDescription& description);

size_t PixelBufferSize(const platform::BitmapDescription& description);

// Row y of the frame `description` describes, read where the bitmap holds
// it; rows past the bitmap's own height read as zero, as a short
// GetBitmapBits gives them. A bitmap without rows in place is copied once
// with GetBitmapBits.
class FrameRows {
public:
    FrameRows(const platform::Bitmap& bitmap, const platform::BitmapDescription& description);
    // False when the bitmap's rows are too short for the described width.
    bool Fit() const { return fit_; }
    const uint8_t* Row(int32_t y) const;

private:
    platform::PixelRows rows_;
    int32_t heldRows_ = 0;
    bool fit_ = true;
    std::vector<uint8_t> zeros_;  // only when some row is missing
    std::vector<uint8_t> copy_;   // only for a bitmap without rows in place
};

}  // namespace imagefile
