// What part of a cast's frame is published: the compositor's crop, less the
// fully transparent borders it paints around a window, and the copy out of
// that part.
#include <gtest/gtest.h>

#include <vector>

#include "platform/wayland/frame_pixels.h"

namespace {

using platform::wayland::CopyFramePixels;
using platform::wayland::FramePixels;
using platform::wayland::FrameRegion;
using platform::wayland::PixelOrder;
using platform::wayland::VisibleRegion;

// A frame of BGRA pixels: black and transparent, with an opaque window
// whose pixel at (x, y) is (x, y, 0x80).
struct Frame {
    Frame(int width, int height, FrameRegion window) : width(width), height(height) {
        bytes.assign(static_cast<size_t>(width) * height * 4, 0);
        for (int y = window.y; y < window.y + window.height; ++y)
            for (int x = window.x; x < window.x + window.width; ++x) {
                uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
                p[0] = 0x80;
                p[1] = static_cast<uint8_t>(y);
                p[2] = static_cast<uint8_t>(x);
                p[3] = 0xff;
            }
    }
    FramePixels Pixels(bool alpha) const {
        FramePixels f;
        f.data = bytes.data();
        f.size = bytes.size();
        f.width = width;
        f.height = height;
        f.stride = width * 4;
        f.order = PixelOrder::BGRx;
        f.alpha = alpha;
        return f;
    }
    int width, height;
    std::vector<uint8_t> bytes;
};

struct RegionCase {
    const char* what;
    bool alpha;
    bool cropped;
    FrameRegion crop;
    FrameRegion expected;
};

TEST(VisibleRegion, CropLessTransparentBorders) {
    // A 30x20 window at (15, 12) in a 64x48 frame, inside a crop with 5
    // pixels of transparent border around it (as mutter sends it).
    const Frame frame(64, 48, {15, 12, 30, 20});
    const FrameRegion window{15, 12, 30, 20};
    const RegionCase cases[] = {
        {"no crop: the whole frame", true, false, {}, {0, 0, 64, 48}},
        {"crop with borders, pixels with alpha: the window", true, true, {10, 7, 40, 30}, window},
        {"crop with borders, no alpha: the crop as given", false, true, {10, 7, 40, 30}, {10, 7, 40, 30}},
        {"crop that is the window", true, true, window, window},
        {"crop reaching past the frame: cut to it", false, true, {50, 40, 30, 30}, {50, 40, 14, 8}},
        {"crop outside the frame: the whole frame", true, true, {70, 0, 10, 10}, {0, 0, 64, 48}},
        {"crop all transparent: the crop as given", true, true, {0, 0, 8, 8}, {0, 0, 8, 8}},
        {"crop cutting into the window keeps what it names", true, true, {20, 14, 10, 10}, {20, 14, 10, 10}},
    };
    for (const RegionCase& c : cases) {
        FramePixels pixels = frame.Pixels(c.alpha);
        FrameRegion got = VisibleRegion(pixels, c.cropped ? &c.crop : nullptr);
        EXPECT_TRUE(got == c.expected) << c.what << ": got " << got.x << "," << got.y << " " << got.width << "x"
                                       << got.height;
    }
}

TEST(VisibleRegion, CopyStartsAtTheRegionsCornerAndIsBlackOutsideIt) {
    const Frame frame(64, 48, {15, 12, 30, 20});
    FramePixels pixels = frame.Pixels(true);
    const FrameRegion crop{10, 7, 40, 30};
    FrameRegion region = VisibleRegion(pixels, &crop);
    platform::BitmapDescription d;
    d.bmWidth = region.width + 2;  // one column past the region
    d.bmHeight = region.height;
    d.bmBitsPixel = 32;
    d.bmWidthBytes = d.bmWidth * 4;
    platform::MemoryBitmap target(d);
    ASSERT_TRUE(CopyFramePixels(pixels, region, target, 0, 0));
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &target.bits()[static_cast<size_t>(y) * d.bmWidthBytes + x * 4];
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    EXPECT_EQ(pixel(0, 0), (15u << 16) | (12u << 8) | 0x80u);
    EXPECT_EQ(pixel(29, 19), (44u << 16) | (31u << 8) | 0x80u);

    // A region inside the window: the window's pixels right of it stay out.
    const FrameRegion inner{20, 14, 10, 10};
    ASSERT_TRUE(CopyFramePixels(pixels, inner, target, 0, 0));
    EXPECT_EQ(pixel(0, 0), (20u << 16) | (14u << 8) | 0x80u);
    EXPECT_EQ(pixel(9, 9), (29u << 16) | (23u << 8) | 0x80u);
    EXPECT_EQ(pixel(10, 0), 0u) << "the frame's pixel right of the region leaked in";
    EXPECT_EQ(pixel(11, 9), 0u);
    EXPECT_EQ(pixel(0, 10), 0u) << "the frame's row below the region leaked in";
}

}  // namespace
