// The small copy of a frame that the page of all PCs shows: its size, and
// each of its pixels the average of the frame's pixels it stands for.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "image_test_support.h"
#include "imagefile/small_picture.h"
#include "jpeg_rows.h"

namespace {

struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

Decoded Decode(const std::string& path) {
    Decoded d;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return d;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    jpegtest::ReadRgbRows(&cinfo, &d.rgb);
    d.width = static_cast<int>(cinfo.output_width);
    d.height = static_cast<int>(cinfo.output_height);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return d;
}

// A 32-bit frame: the left half blue, green, red = (0, 0, 255), the right
// half stripes of black and white one pixel wide (grey on average).
platform::MemoryBitmap HalfAndHalf(int32_t width, int32_t height) {
    platform::MemoryBitmap frame = imagetest::MakeFrame(width, height, 32);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = frame.bits().data() + static_cast<size_t>(y) * static_cast<size_t>(frame.Describe().bmWidthBytes);
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = row + 4 * x;
            const bool left = x < width / 2;
            const uint8_t stripe = (x % 2) ? 255 : 0;
            p[0] = left ? 0 : stripe;
            p[1] = left ? 0 : stripe;
            p[2] = left ? 255 : stripe;
            p[3] = 0;
        }
    }
    return frame;
}

TEST(SmallPicture, AveragesTheFrameDownToItsWidth) {
    imagetest::TempDir dir;
    const struct {
        int32_t width, height, smallWidth, smallHeight;
    } cases[] = {{3840, 2160, 320, 180}, {1920, 1080, 320, 180}, {1366, 768, 320, 179}, {640, 480, 320, 240},
                 {200, 100, 200, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        platform::MemoryBitmap frame = HalfAndHalf(c.width, c.height);
        platform::Palette palette{};
        std::string failure;
        const std::string path = dir / "small.jpg";
        ASSERT_TRUE(imagefile::WriteSmallPicture(path, frame.Describe(), frame, palette, 320, 85, &failure))
            << failure;
        Decoded d = Decode(path);
        ASSERT_EQ(d.width, c.smallWidth);
        ASSERT_EQ(d.height, c.smallHeight);
        auto at = [&](int x, int y, int channel) { return d.rgb[3 * (static_cast<size_t>(y) * d.width + x) + channel]; };
        const int y = d.height / 2;
        // Red stays red; averaged stripes are grey, unless nothing was averaged.
        EXPECT_GT(at(d.width / 4, y, 0), 200);
        EXPECT_LT(at(d.width / 4, y, 2), 60);
        if (c.width > c.smallWidth) {
            for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(at(3 * d.width / 4, y, ch), 128, 24) << ch;
        }
    }
    EXPECT_EQ(imagefile::SmallPictureName("Quorvane.jpg"), "Quorvane-small.jpg");
    EXPECT_EQ(imagefile::SmallPictureName("cam.bmp"), "cam-small.jpg");
}

// Every depth the writers take: the left third bytes of 0 (black), the
// rest bytes of 0xFF (white; entry 255 of the palette at depth 8), with a
// width that is no multiple of the small one.
TEST(SmallPicture, EveryDepthIsReadPixelByPixel) {
    imagetest::TempDir dir;
    for (int depth : {8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        platform::MemoryBitmap frame = imagetest::MakeFrame(1000, 300, depth);
        const platform::BitmapDescription& fd = frame.Describe();
        const int bytes = depth / 8;
        for (int32_t y = 0; y < fd.bmHeight; ++y) {
            uint8_t* row = frame.bits().data() + static_cast<size_t>(y) * static_cast<size_t>(fd.bmWidthBytes);
            for (int32_t x = 0; x < fd.bmWidth; ++x)
                for (int b = 0; b < bytes; ++b) row[x * bytes + b] = x < fd.bmWidth / 3 ? 0 : 0xFF;
        }
        platform::Palette palette{};
        palette[255] = {255, 255, 255, 0};
        std::string failure;
        const std::string path = dir / "small.jpg";
        ASSERT_TRUE(imagefile::WriteSmallPicture(path, fd, frame, palette, 320, 90, &failure)) << failure;
        Decoded d = Decode(path);
        ASSERT_EQ(d.width, 320);
        ASSERT_EQ(d.height, 96);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_LT(d.rgb[3 * (48 * 320 + 40) + ch], 20) << ch;
            EXPECT_GT(d.rgb[3 * (48 * 320 + 280) + ch], 230) << ch;
        }
    }
}

}  // namespace
