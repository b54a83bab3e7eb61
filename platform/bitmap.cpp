#include "platform/bitmap.h"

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
    : description_(description), bits_(std::move(bits)) {}

void MemoryBitmap::GetBitmapBits(uint8_t* buffer, size_t size) const {
    size_t n = std::min(size, bits_.size());
    if (n) std::memcpy(buffer, bits_.data(), n);
}

}  // namespace platform
