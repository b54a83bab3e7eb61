#include "pixels/bitmap.h"

#include <algorithm>
#include <cstring>

namespace platform {

int32_t EvenRowBytes(int32_t width, int bitsPerPixel) {
    int64_t bits = static_cast<int64_t>(width) * bitsPerPixel;
    return static_cast<int32_t>((bits + 15) / 16 * 2);
}

MemoryBitmap::MemoryBitmap(const BitmapDescription& description)
    : description_(description),
      bits_(static_cast<size_t>(std::max(0, description.bmWidthBytes)) *
            static_cast<size_t>(std::max(0, description.bmHeight))) {}

MemoryBitmap::MemoryBitmap(const BitmapDescription& description, std::vector<uint8_t> bits)
    : description_(description), bits_(std::move(bits)) {
    size_t size = static_cast<size_t>(std::max(0, description.bmWidthBytes)) *
                  static_cast<size_t>(std::max(0, description.bmHeight));
    if (bits_.size() < size) bits_.resize(size);
}

PixelRows MemoryBitmap::Rows() const {
    return PixelRows{bits_.data(), static_cast<size_t>(std::max(0, description_.bmWidthBytes))};
}

void Bitmap::GetBitmapBits(uint8_t* buffer, size_t size) const {
    BitmapDescription d = Describe();
    PixelRows rows = Rows();
    size_t rowBytes = static_cast<size_t>(std::max(0, d.bmWidthBytes));
    // Picture bytes of a row: never more than the row holds on either side.
    size_t picture = static_cast<size_t>(
        (static_cast<int64_t>(std::max(0, d.bmWidth)) * d.bmBitsPixel + 7) / 8);
    picture = std::min({picture, rowBytes, rows.stride});
    for (int32_t y = 0; y < d.bmHeight && size > 0 && rowBytes > 0; ++y) {
        size_t n = std::min(size, rowBytes);
        size_t copied = rows.data ? std::min(n, picture) : 0;
        if (copied) std::memcpy(buffer, rows.Row(y), copied);
        std::memset(buffer + copied, 0, n - copied);
        buffer += n;
        size -= n;
    }
    if (size > 0) std::memset(buffer, 0, size);
}

}  // namespace platform
