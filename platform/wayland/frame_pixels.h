#pragma once
// Copying a frame of 32-bit pixels in one of the byte orders screen casts
// and screenshots come in into a bitmap of 0x00RRGGBB pixels.
#include <cstddef>
#include <cstdint>

#include "pixels/bitmap.h"

namespace platform::wayland {

// Byte order in memory; the fourth byte (x or alpha) is dropped.
enum class PixelOrder { BGRx, RGBx, xRGB, xBGR };

struct FramePixels {
    const uint8_t* data = nullptr;
    size_t size = 0;  // bytes readable from data
    int width = 0;
    int height = 0;
    int stride = 0;
    PixelOrder order = PixelOrder::BGRx;
    bool alpha = false;  // the fourth byte is alpha, not padding
};

// A rectangle of a frame, in its pixels.
struct FrameRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const FrameRegion& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// The part of `frame` that shows the shared source. A compositor that sends
// a window inside a larger frame says where with a crop (`crop`, null when
// it sent none: the whole frame). Around a window it may also paint
// invisible borders, which it marks as fully transparent where the pixels
// carry alpha: edge rows and columns of the crop that are transparent
// throughout are left out, unless nothing would remain.
FrameRegion VisibleRegion(const FramePixels& frame, const FrameRegion* crop);

// The part of `frame` at (x, y) into the 32-bit `target`; what lies outside
// the frame comes out black. False when `target` is not 32-bit.
bool CopyFramePixels(const FramePixels& frame, MemoryBitmap& target, int x, int y);
// The same from the part of `frame` at `region`: (x, y) counts from its
// corner, and what lies outside it comes out black.
bool CopyFramePixels(const FramePixels& frame, const FrameRegion& region, MemoryBitmap& target, int x, int y);

}  // namespace platform::wayland
