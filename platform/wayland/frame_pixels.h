#pragma once
// Copying a frame of 32-bit pixels in one of the byte orders screen casts
// and screenshots come in into a bitmap of 0x00RRGGBB pixels.
#include <cstddef>
#include <cstdint>

#include "platform/bitmap.h"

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
};

// The part of `frame` at (x, y) into the 32-bit `target`; what lies outside
// the frame comes out black. False when `target` is not 32-bit.
bool CopyFramePixels(const FramePixels& frame, MemoryBitmap& target, int x, int y);

}  // namespace platform::wayland
