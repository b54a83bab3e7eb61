#include "grab/cover.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace grab {

using platform::ClientArea;

namespace {

// A channel's value under `mask`, from 8 bits.
uint32_t Channel(uint8_t level, uint32_t mask) {
    if (!mask) return 0;
    int shift = __builtin_ctz(mask);
    uint32_t max = mask >> shift;
    return ((static_cast<uint32_t>(level) * max + 127) / 255) << shift;
}

}  // namespace

bool PixelValue(const platform::BitmapDescription& d, const platform::Palette& palette, uint8_t red,
                uint8_t green, uint8_t blue, uint32_t* value) {
    switch (d.bmBitsPixel) {
        case 8: {
            int best = 0;
            long bestDistance = -1;
            for (int i = 0; i < 256; ++i) {
                long dr = palette[i].peRed - red, dg = palette[i].peGreen - green, db = palette[i].peBlue - blue;
                long distance = dr * dr + dg * dg + db * db;
                if (bestDistance < 0 || distance < bestDistance) bestDistance = distance, best = i;
            }
            *value = static_cast<uint32_t>(best);
            return true;
        }
        case 16:
        case 24:
        case 32: {
            uint32_t r = d.redMask, g = d.greenMask, b = d.blueMask;
            if (!r || !g || !b) {
                if (d.bmBitsPixel == 16) r = 0x7c00, g = 0x03e0, b = 0x001f;
                else r = 0xff0000, g = 0x00ff00, b = 0x0000ff;
            }
            *value = Channel(red, r) | Channel(green, g) | Channel(blue, b);
            return true;
        }
        default:
            return false;
    }
}

bool CoverAreas(platform::Bitmap& bitmap, const platform::Palette& palette, const ClientArea& captured,
                const std::vector<ClientArea>& areas) {
    if (areas.empty()) return true;
    const platform::BitmapDescription d = bitmap.Describe();
    uint8_t* data = bitmap.WritableRows();
    uint32_t value = 0;
    if (!data || !PixelValue(d, palette, kPausedRed, kPausedGreen, kPausedBlue, &value)) return false;
    const size_t stride = bitmap.Rows().stride;
    const int bytes = d.bmBitsPixel / 8;
    // One row of the colour as wide as the bitmap, copied into each row
    // covered: a few bytes a pixel one by one would cost a millisecond and
    // more on a desktop with many hidden windows.
    std::vector<uint8_t> colour(static_cast<size_t>(d.bmWidth) * bytes);
    for (size_t at = 0; at < colour.size(); ++at) colour[at] = static_cast<uint8_t>(value >> (8 * (at % bytes)));  // LSBFirst
    for (const ClientArea& a : areas) {
        // To the bitmap's coordinates, cut to its edges.
        int left = std::max(0, a.x - captured.x), top = std::max(0, a.y - captured.y);
        int right = std::min(d.bmWidth, a.x + a.width - captured.x);
        int bottom = std::min(d.bmHeight, a.y + a.height - captured.y);
        if (left >= right) continue;
        const size_t rowBytes = static_cast<size_t>(right - left) * bytes;
        for (int y = top; y < bottom; ++y)
            std::memcpy(data + static_cast<size_t>(y) * stride + static_cast<size_t>(left) * bytes, colour.data(), rowBytes);
    }
    return true;
}

}  // namespace grab
