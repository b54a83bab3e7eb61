#include "imagefile/rgb_convert.h"

#include <cstddef>

namespace imagefile {

namespace {

constexpr uint32_t kRed555 = 0x7C00, kGreen555 = 0x03E0, kBlue555 = 0x001F;

void ConvertRow8(uint8_t* to, const uint8_t* from, int32_t width, const platform::Palette& palette) {
    for (int32_t x = 0; x < width; ++x, to += 3) {
        const platform::PaletteEntry& e = palette[from[x]];
        to[0] = e.peRed;
        to[1] = e.peGreen;
        to[2] = e.peBlue;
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

bool HasMasks(const platform::BitmapDescription& d) { return d.redMask || d.greenMask || d.blueMask; }

}  // namespace

RgbRowConverter::Channel::Channel(uint32_t m) : mask(m) {
    if (!m) return;
    while (!(m & 1)) m >>= 1, ++shift;
    while (m & 1) m >>= 1, ++bits;
}

uint8_t RgbRowConverter::Channel::operator()(uint32_t word) const {
    uint32_t v = (word & mask) >> shift;
    return static_cast<uint8_t>(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
}

RgbRowConverter::RgbRowConverter(const platform::BitmapDescription& d, const platform::Palette& palette)
    : width_(d.bmWidth),
      bitsPerPixel_(d.bmBitsPixel),
      palette_(palette),
      channels_{Channel(HasMasks(d) ? d.redMask : kRed555), Channel(HasMasks(d) ? d.greenMask : kGreen555),
                Channel(HasMasks(d) ? d.blueMask : kBlue555)} {}

void RgbRowConverter::Convert(const uint8_t* from, uint8_t* to) const {
    switch (bitsPerPixel_) {
    case 8: ConvertRow8(to, from, width_, palette_); break;
    case 16:
        for (int32_t x = 0; x < width_; ++x, to += 3, from += 2) {
            uint32_t word = from[0] | uint32_t{from[1]} << 8;
            to[0] = channels_[0](word);
            to[1] = channels_[1](word);
            to[2] = channels_[2](word);
        }
        break;
    case 24: ConvertRowBgr<3>(to, from, width_); break;
    case 32: ConvertRowBgr<4>(to, from, width_); break;
    }
}

void ConvertToRgb(const platform::BitmapDescription& d, const uint8_t* pixels,
                  const platform::Palette& palette, RgbImage& out) {
    out.width = d.bmWidth;
    out.height = d.bmHeight;
    size_t stride = 3 * static_cast<size_t>(d.bmWidth);
    out.pixels.resize(stride * static_cast<size_t>(d.bmHeight));
    RgbRowConverter converter(d, palette);
    for (int32_t y = 0; y < d.bmHeight; ++y) {
        converter.Convert(pixels + static_cast<size_t>(y) * static_cast<size_t>(d.bmWidthBytes),
                          out.pixels.data() + static_cast<size_t>(y) * stride);
    }
}

}  // namespace imagefile
