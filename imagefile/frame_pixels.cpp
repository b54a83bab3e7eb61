#include "imagefile/frame_pixels.h"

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

std::vector<uint8_t> ReadPixels(const platform::Bitmap& bitmap,
                                const platform::BitmapDescription& description) {
    std::vector<uint8_t> pixels(PixelBufferSize(description));
    bitmap.GetBitmapBits(pixels.data(), pixels.size());
    return pixels;
}

}  // namespace imagefile
