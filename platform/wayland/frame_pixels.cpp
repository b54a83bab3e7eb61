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

// Where the alpha (or padding) byte of a pixel sits.
inline int AlphaByte(PixelOrder order) {
    return order == PixelOrder::xRGB || order == PixelOrder::xBGR ? 0 : 3;
}

// The pixel at (x, y), or null when the frame's memory ends before it.
inline const uint8_t* PixelAt(const FramePixels& frame, int x, int y) {
    size_t at = static_cast<size_t>(y) * static_cast<size_t>(frame.stride) + static_cast<size_t>(x) * 4;
    return at + 4 <= frame.size ? frame.data + at : nullptr;
}

bool RowTransparent(const FramePixels& frame, const FrameRegion& r, int y) {
    for (int x = r.x; x < r.x + r.width; ++x) {
        const uint8_t* p = PixelAt(frame, x, y);
        if (!p || p[AlphaByte(frame.order)] != 0) return false;
    }
    return true;
}

bool ColumnTransparent(const FramePixels& frame, const FrameRegion& r, int x) {
    for (int y = r.y; y < r.y + r.height; ++y) {
        const uint8_t* p = PixelAt(frame, x, y);
        if (!p || p[AlphaByte(frame.order)] != 0) return false;
    }
    return true;
}

}  // namespace

FrameRegion VisibleRegion(const FramePixels& frame, const FrameRegion* crop) {
    FrameRegion whole{0, 0, frame.width, frame.height};
    if (!crop) return whole;
    // A crop reaching past the frame is cut to it; one outside it stands for none.
    int left = std::max(0, crop->x), top = std::max(0, crop->y);
    int right = std::min(frame.width, crop->x + crop->width);
    int bottom = std::min(frame.height, crop->y + crop->height);
    if (right <= left || bottom <= top) return whole;
    FrameRegion r{left, top, right - left, bottom - top};
    if (!frame.alpha) return r;
    FrameRegion visible = r;
    while (visible.height > 0 && RowTransparent(frame, visible, visible.y)) {
        ++visible.y;
        --visible.height;
    }
    while (visible.height > 0 && RowTransparent(frame, visible, visible.y + visible.height - 1)) --visible.height;
    while (visible.width > 0 && ColumnTransparent(frame, visible, visible.x)) {
        ++visible.x;
        --visible.width;
    }
    while (visible.width > 0 && ColumnTransparent(frame, visible, visible.x + visible.width - 1)) --visible.width;
    // All transparent says nothing about borders: keep the crop.
    return visible.width > 0 && visible.height > 0 ? visible : r;
}

bool CopyFramePixels(const FramePixels& frame, const FrameRegion& region, MemoryBitmap& target, int x, int y) {
    size_t offset = static_cast<size_t>(region.y) * static_cast<size_t>(frame.stride) +
                    static_cast<size_t>(region.x) * 4;
    FramePixels part = frame;
    part.data = frame.data + std::min(offset, frame.size);
    part.size = offset < frame.size ? frame.size - offset : 0;
    part.width = region.width;
    part.height = region.height;
    return CopyFramePixels(part, target, x, y);
}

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
