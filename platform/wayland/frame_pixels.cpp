#include "platform/wayland/frame_pixels.h"

#include <algorithm>
#include <vector>

namespace platform::wayland {

namespace {

inline uint32_t ToXrgb(const uint8_t* p, PixelOrder order) {
    switch (order) {
        case PixelOrder::RGBx:
            return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        case PixelOrder::xRGB:
            return uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        case PixelOrder::xBGR:
            return uint32_t(p[3]) << 16 | uint32_t(p[2]) << 8 | p[1];
        case PixelOrder::BGRx:
        default:
            return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
}

}  // namespace

bool CopyFramePixels(const FramePixels& frame, MemoryBitmap& target, int x, int y) {
    const BitmapDescription d = target.Describe();
    if (d.bmBitsPixel != 32) return false;
    std::vector<uint8_t>& bits = target.bits();
    std::fill(bits.begin(), bits.end(), 0);
    const size_t rowBytes = static_cast<size_t>(frame.width) * 4;
    for (int row = 0; row < d.bmHeight; ++row) {
        int sourceRow = y + row;
        if (sourceRow < 0 || sourceRow >= frame.height) continue;
        size_t rowStart = static_cast<size_t>(sourceRow) * static_cast<size_t>(frame.stride);
        if (rowStart + rowBytes > frame.size) break;
        const uint8_t* in = frame.data + rowStart;
        uint8_t* out = bits.data() + static_cast<size_t>(row) * static_cast<size_t>(d.bmWidthBytes);
        int first = std::max(0, -x), last = std::min(d.bmWidth, frame.width - x);
        for (int column = first; column < last; ++column) {
            uint32_t pixel = ToXrgb(in + static_cast<size_t>(x + column) * 4, frame.order);
            // Little-endian 0x00RRGGBB: blue, green, red, unused.
            out[column * 4] = static_cast<uint8_t>(pixel);
            out[column * 4 + 1] = static_cast<uint8_t>(pixel >> 8);
            out[column * 4 + 2] = static_cast<uint8_t>(pixel >> 16);
            out[column * 4 + 3] = 0;
        }
    }
    return true;
}

}  // namespace platform::wayland
