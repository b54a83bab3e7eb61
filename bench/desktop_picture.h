#pragma once
// Something like a desktop: smooth gradients, flat panels and sharp
// text-like strokes, so the compressor meets both easy and hard blocks.
#include <cstdint>

namespace bench {

// The pixel at (x, y) as 0x00RRGGBB.
inline uint32_t DesktopPixel(int x, int y) {
    bool panel = (x / 320 + y / 240) % 3 == 0;
    bool stroke = panel && (y % 16 < 10) && ((x * 7 + y * 3) % 11 < 3);
    uint32_t blue = stroke ? 20 : panel ? 235 : static_cast<uint32_t>((x + y) / 8) & 0xFF;
    uint32_t green = panel ? blue : static_cast<uint32_t>(y / 5) & 0xFF;
    uint32_t red = panel ? blue : static_cast<uint32_t>(x / 9) & 0xFF;
    return red << 16 | green << 8 | blue;
}

}  // namespace bench
