#include "imagefile/frame_pixels.h"

#include <algorithm>

namespace imagefile {

int BytesPerPixel(int bitsPerPixel) {
    switch (bitsPerPixel) {
    case 8: return 1;
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

bool RowsFitBuffer(const platform::BitmapDescription& d) {
    if (d.bmWidth < 0 || d.bmHeight < 0 || d.bmWidthBytes < 0) return false;
    int64_t pictureBytes = int64_t{d.bmWidth} * BytesPerPixel(d.bmBitsPixel);
    return pictureBytes <= d.bmWidthBytes;
}

size_t PixelBufferSize(const platform::BitmapDescription& d) {
    if (d.bmWidthBytes <= 0 || d.bmHeight <= 0) return 0;
    return static_cast<size_t>(d.bmWidthBytes) * static_cast<size_t>(d.bmHeight);
}

FrameRows::FrameRows(const platform::Bitmap& bitmap, const platform::BitmapDescription& d)
    : rows_(bitmap.Rows()) {
    size_t pictureBytes = static_cast<size_t>(std::max(0, d.bmWidth)) * static_cast<size_t>(BytesPerPixel(d.bmBitsPixel));
    if (rows_.data) {
        heldRows_ = std::min(d.bmHeight, bitmap.Describe().bmHeight);
        fit_ = rows_.stride >= pictureBytes;
    } else {
        copy_.resize(PixelBufferSize(d));
        bitmap.GetBitmapBits(copy_.data(), copy_.size());
        rows_ = platform::PixelRows{copy_.data(), static_cast<size_t>(std::max(0, d.bmWidthBytes))};
        heldRows_ = std::max(0, d.bmHeight);
        fit_ = RowsFitBuffer(d);
    }
    if (heldRows_ < d.bmHeight) zeros_.assign(pictureBytes, 0);
}

const uint8_t* FrameRows::Row(int32_t y) const { return y < heldRows_ ? rows_.Row(y) : zeros_.data(); }

}  // namespace imagefile
