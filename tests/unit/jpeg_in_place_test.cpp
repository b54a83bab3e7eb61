// Frames are compressed from their own rows where libjpeg reads their
// layout, converted a row at a time where it does not; either way the file
// must be the one the whole-frame RGB conversion gives, to the byte.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_test_support.h"
#include "imagefile/jpeg_writer.h"

namespace {

using imagetest::MakeFrame;
using imagetest::RgbPathJpeg;
using imagetest::TempDir;
using imagetest::WrittenFile;

// Every byte random, the unused fourth byte and the fill after each row
// included: neither may reach the file.
platform::MemoryBitmap RandomFrame(int32_t width, int32_t height, int bits, uint32_t red, uint32_t green,
                                   uint32_t blue, unsigned seed) {
    platform::MemoryBitmap frame = MakeFrame(width, height, bits, 0, red, green, blue);
    std::mt19937 random(seed);
    for (uint8_t& b : frame.bits()) b = static_cast<uint8_t>(random());
    return frame;
}

struct Layout {
    const char* name;
    int bits;
    uint32_t red, green, blue;
};

const Layout kLayouts[] = {
    {"32-bit BGRX", 32, 0xFF0000, 0x00FF00, 0x0000FF},
    {"32-bit without masks", 32, 0, 0, 0},
    {"32-bit RGBX masks", 32, 0x0000FF, 0x00FF00, 0xFF0000},  // converted, read as blue, green, red
    {"24-bit BGR", 24, 0xFF0000, 0x00FF00, 0x0000FF},
    {"16-bit 5-6-5", 16, 0xF800, 0x07E0, 0x001F},
    {"16-bit 5-5-5", 16, 0x7C00, 0x03E0, 0x001F},
    {"8-bit palette", 8, 0, 0, 0},
};

TEST(JpegInPlace, SameBytesAsTheRgbConversion) {
    TempDir dir;
    platform::Palette palette;
    imagetest::FillPalette(palette);
    unsigned seed = 1;
    for (const Layout& layout : kLayouts) {
        for (int32_t width : {640, 641}) {
            // 37 rows: the last MCU row is partly outside the picture.
            platform::MemoryBitmap frame =
                RandomFrame(width, 37, layout.bits, layout.red, layout.green, layout.blue, seed++);
            for (int quality : {0, 60, 100}) {
                SCOPED_TRACE(std::string(layout.name) + ", width " + std::to_string(width) + ", quality " +
                             std::to_string(quality));
                std::vector<uint8_t> expected = RgbPathJpeg(dir.File("rgb.jpg"), frame, palette, quality);
                ASSERT_FALSE(expected.empty());
                EXPECT_EQ(WrittenFile(dir.File("frame.jpg"), frame, palette, 0, quality), expected);
            }
        }
    }
}

TEST(JpegInPlace, LayoutComesFromTheMasks) {
    struct Case {
        Layout layout;
        bool direct;
        imagefile::JpegLayout expected;
    } cases[] = {
        {kLayouts[0], true, imagefile::JpegLayout::kBgrx},
        {kLayouts[1], true, imagefile::JpegLayout::kBgrx},
        {kLayouts[2], false, {}},
        {kLayouts[3], true, imagefile::JpegLayout::kBgr},
        {{"24-bit RGB masks", 24, 0x0000FF, 0x00FF00, 0xFF0000}, false, {}},
        {{"32-bit 10-bit channels", 32, 0x3FF00000, 0x000FFC00, 0x000003FF}, false, {}},
        {kLayouts[4], false, {}},
        {kLayouts[6], false, {}},
    };
    for (const Case& c : cases) {
        platform::BitmapDescription d;
        d.bmBitsPixel = static_cast<uint16_t>(c.layout.bits);
        d.redMask = c.layout.red;
        d.greenMask = c.layout.green;
        d.blueMask = c.layout.blue;
        imagefile::JpegLayout layout = imagefile::JpegLayout::kRgb;
        EXPECT_EQ(imagefile::DirectJpegLayout(d, &layout), c.direct) << c.layout.name;
        if (c.direct) {
            EXPECT_EQ(layout, c.expected) << c.layout.name;
        }
    }
}

}  // namespace

namespace {

// A backend that only copies its bits out, as GetBitmapBits always did.
class CopyOnlyBitmap : public platform::Bitmap {
public:
    explicit CopyOnlyBitmap(const platform::MemoryBitmap& frame) : frame_(frame) {}
    platform::BitmapDescription Describe() const override { return frame_.Describe(); }
    void GetBitmapBits(uint8_t* buffer, size_t size) const override {
        ++copies;
        frame_.GetBitmapBits(buffer, size);
    }
    mutable int copies = 0;

private:
    const platform::MemoryBitmap& frame_;
};

TEST(JpegInPlace, BitmapWithoutRowsInPlaceIsCopiedOnceWithTheSameFiles) {
    TempDir dir;
    platform::Palette palette;
    imagetest::FillPalette(palette);
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        platform::MemoryBitmap frame = RandomFrame(641, 19, layout.bits, layout.red, layout.green, layout.blue, 99);
        CopyOnlyBitmap copyOnly(frame);
        for (int format : {0, imagefile::kBmpFormat}) {
            std::vector<uint8_t> expected = WrittenFile(dir.File("a"), frame, palette, format);
            ASSERT_FALSE(expected.empty());
            copyOnly.copies = 0;
            EXPECT_EQ(WrittenFile(dir.File("b"), copyOnly, palette, format), expected);
            EXPECT_EQ(copyOnly.copies, 1);
        }
    }
}

}  // namespace
