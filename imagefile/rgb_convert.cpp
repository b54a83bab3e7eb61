#include "imagefile/rgb_convert.h"

#include <cstddef>

namespace imagefile {

namespace {

// One channel of a 16-bit word: isolate by mask, then scale to 8 bits by
// shifting, so 5 bits of 31 give 248 and 6 bits of 63 give 252.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;  // position of the mask's lowest bit
    int bits = 0;

    explicit Channel(uint32_t m) : mask(m) {
        if (!m) return;
        while (!(m & 1)) m >>= 1, ++shift;
        while (m & 1) m >>= 1, ++bits;
    }

    uint8_t operator()(uint32_t word) const {
        uint32_t v = (word & mask) >> shift;
        return static_cast<uint8_t>(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
    }
};

void ConvertRow8(uint8_t* to, const uint8_t* from, int32_t width, const platform::Palette& palette) {
    for (int32_t x = 0; x < width; ++x, to += 3) {
        const platform::PaletteEntry& e = palette[from[x]];
        to[0] = e.peRed;
        to[1] = e.peGreen;
        to[2] = e.peBlue;
    }
}

void ConvertRow16(uint8_t* to, const uint8_t* from, int32_t width, const Channel (&rgb)[3]) {
    for (int32_t x = 0; x < width; ++x, to += 3, from += 2) {
        uint32_t word = from[0] | uint32_t{from[1]} << 8;
        to[0] = rgb[0](word);
        to[1] = rgb[1](word);
        to[2] = rgb[2](word);
    }
}

// Blue, green, red (and one unused byte at 32 bits) -> red, green, blue.
template <int kStep>
void ConvertRowBgr(uint8_t* to, const uint8_t* from, int32_t width) {
    for (int32_t x = 0; x < width; ++x, to += 3, from += kStep) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
    }
}

}  // namespace

void ConvertToRgb(const platform::BitmapDescription& d, const uint8_t* pixels,
                  const platform::Palette& palette, RgbImage& out) {
    out.width = d.bmWidth;
    out.height = d.bmHeight;
    size_t stride = 3 * static_cast<size_t>(d.bmWidth);
    out.pixels.resize(stride * static_cast<size_t>(d.bmHeight));

    bool hasMasks = d.redMask || d.greenMask || d.blueMask;
    const Channel rgb16[3] = {Channel(hasMasks ? d.redMask : 0x7C00), Channel(hasMasks ? d.greenMask : 0x03E0),
                              Channel(hasMasks ? d.blueMask : 0x001F)};

    for (int32_t y = 0; y < d.bmHeight; ++y) {
        const uint8_t* from = pixels + static_cast<size_t>(y) * static_cast<size_t>(d.bmWidthBytes);
        uint8_t* to = out.pixels.data() + static_cast<size_t>(y) * stride;
        switch (d.bmBitsPixel) {
        case 8: ConvertRow8(to, from, d.bmWidth, palette); break;
        case 16: ConvertRow16(to, from, d.bmWidth, rgb16); break;
        case 24: ConvertRowBgr<3>(to, from, d.bmWidth); break;
        case 32: ConvertRowBgr<4>(to, from, d.bmWidth); break;
        }
    }
}

}  // namespace imagefile
