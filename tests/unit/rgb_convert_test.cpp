// The RGB copy is exact, so every byte is checked.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "image_test_support.h"
#include "imagefile/rgb_convert.h"

namespace {

using imagefile::ConvertToRgb;
using imagefile::RgbImage;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << '(' << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ')';
}

Rgb ConvertWord(uint16_t word, uint32_t red, uint32_t green, uint32_t blue) {
    platform::BitmapDescription d;
    d.bmWidth = 1;
    d.bmHeight = 1;
    d.bmWidthBytes = 2;
    d.bmBitsPixel = 16;
    d.redMask = red;
    d.greenMask = green;
    d.blueMask = blue;
    const uint8_t pixel[2] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
    platform::Palette palette{};
    RgbImage out;
    ConvertToRgb(d, pixel, palette, out);
    return {out.pixels[0], out.pixels[1], out.pixels[2]};
}

struct WordCase {
    uint16_t word;
    Rgb want;
};

// 5-5-5 words: each channel shifted left by 3, so a full one is 248;
// bit 15 means nothing.
TEST(RgbConvert16, FiveFiveFiveWords) {
    const WordCase cases[] = {
        {0x7FFF, {248, 248, 248}}, {0x7C00, {248, 0, 0}},     {0x03E0, {0, 248, 0}},
        {0x001F, {0, 0, 248}},     {0xFFFF, {248, 248, 248}}, {0xFC00, {248, 0, 0}},
        {0x83E0, {0, 248, 0}},     {0x801F, {0, 0, 248}},     {0x8000, {0, 0, 0}},
        {0x0421, {8, 8, 8}},       {0x2D6B, {88, 88, 88}},
    };
    for (const WordCase& c : cases) {
        // A frame without masks is read as 5-5-5, the same as one that names them.
        EXPECT_EQ(ConvertWord(c.word, 0, 0, 0), c.want) << std::hex << c.word;
        EXPECT_EQ(ConvertWord(c.word, 0x7C00, 0x03E0, 0x001F), c.want) << std::hex << c.word;
    }
}

// 5-6-5 words keep their sixth green bit: full green is 252, not 248.
TEST(RgbConvert16, FiveSixFiveWordsUseTheirMasks) {
    const WordCase cases[] = {
        {0xFFFF, {248, 252, 248}}, {0xF800, {248, 0, 0}}, {0x07E0, {0, 252, 0}},
        {0x001F, {0, 0, 248}},     {0x0020, {0, 4, 0}},   {0x0821, {8, 4, 8}},
    };
    for (const WordCase& c : cases) EXPECT_EQ(ConvertWord(c.word, 0xF800, 0x07E0, 0x001F), c.want) << std::hex << c.word;
}

TEST(RgbConvert32, DropsTheFourthByte) {
    platform::BitmapDescription d;
    d.bmWidth = 2;
    d.bmHeight = 1;
    d.bmWidthBytes = 8;
    d.bmBitsPixel = 32;
    const uint8_t pixels[8] = {10, 20, 30, 40, 1, 2, 3, 255};
    platform::Palette palette{};
    RgbImage out;
    ConvertToRgb(d, pixels, palette, out);
    EXPECT_EQ(out.pixels, (std::vector<uint8_t>{30, 20, 10, 3, 2, 1}));
}

// Each case: the frame, and for pixel (x, y) what its RGB must be, read
// from the frame's own buffer row y. The fill byte after a 641-pixel row
// must never show up and rows must not drift.
struct DepthCase {
    int bitsPerPixel;
    int32_t width;
    int32_t rowBytes;
};

Rgb Expected(const DepthCase& c, const uint8_t* row, int32_t x, const platform::Palette& palette) {
    switch (c.bitsPerPixel) {
    case 8: {
        const platform::PaletteEntry& e = palette[row[x]];
        return {e.peRed, e.peGreen, e.peBlue};
    }
    case 16: {
        unsigned w = row[2 * x] | row[2 * x + 1] << 8;
        return {uint8_t((w >> 10 & 31) << 3), uint8_t((w >> 5 & 31) << 3), uint8_t((w & 31) << 3)};
    }
    case 24: return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    default: return {row[4 * x + 2], row[4 * x + 1], row[4 * x]};
    }
}

TEST(RgbConvert, RowsOfEveryDepthAtOddWidths) {
    const DepthCase cases[] = {
        {8, 641, 642}, {8, 641, 644}, {8, 640, 640}, {16, 641, 1282},
        {24, 641, 1924}, {24, 640, 1920}, {32, 641, 2564},
    };
    platform::Palette palette;
    imagetest::FillPalette(palette);
    for (const DepthCase& c : cases) {
        const int32_t height = 4;
        platform::MemoryBitmap frame = imagetest::MakeFrame(c.width, height, c.bitsPerPixel, c.rowBytes);
        RgbImage out;
        ConvertToRgb(frame.Describe(), frame.bits().data(), palette, out);
        ASSERT_EQ(out.width, c.width);
        ASSERT_EQ(out.height, height);
        ASSERT_EQ(out.pixels.size(), size_t(3 * c.width * height)) << c.bitsPerPixel << " bits";
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = frame.bits().data() + y * c.rowBytes;
            for (int32_t x = 0; x < c.width; ++x) {
                const uint8_t* p = out.pixels.data() + 3 * (y * c.width + x);
                ASSERT_EQ((Rgb{p[0], p[1], p[2]}), Expected(c, row, x, palette))
                    << c.bitsPerPixel << " bits, width " << c.width << ", pixel " << x << "," << y;
            }
        }
    }
}

}  // namespace
