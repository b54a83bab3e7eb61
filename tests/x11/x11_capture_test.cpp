// Capture on real X servers of every depth: the bitmap's description, the
// pixels of the whole screen and of a window against what was painted, the
// palette of an 8-bit display, both ways of reading the pixels.
#include <gtest/gtest.h>

#include "tests/x11/x11_fixture.h"

namespace x11test {
namespace {

// The bits of a pixel that carry colour (X leaves the rest undefined).
uint32_t ColourBits(const platform::BitmapDescription& d) {
    if (d.bmBitsPixel == 8) return 0xFF;
    return d.redMask | d.greenMask | d.blueMask;
}

// Counts the pixels of the frame that differ from `expected`; outside the
// screen the frame must be black (pixel 0 in every Xvfb visual).
template <typename Expected>
int CountMismatches(const std::vector<uint8_t>& bits, const platform::BitmapDescription& d,
                    Expected expected) {
    int mismatches = 0;
    uint32_t used = ColourBits(d);
    for (int y = 0; y < d.bmHeight; ++y) {
        for (int x = 0; x < d.bmWidth; ++x) {
            if ((PixelAt(bits, d, x, y) & used) != (expected(x, y) & used) && ++mismatches <= 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << PixelAt(bits, d, x, y)
                              << " instead of " << expected(x, y);
            }
        }
    }
    return mismatches;
}

TEST_P(DepthTest, DescriptionFollowsTheDisplayFormat) {
    std::unique_ptr<platform::Bitmap> bitmap = screen->CreateCompatibleBitmap(641, 3);
    ASSERT_TRUE(bitmap);
    platform::BitmapDescription d = bitmap->Describe();
    struct Format {
        int bits;
        uint32_t red, green, blue;
    };
    Format expected = depth == 8    ? Format{8, 0, 0, 0}
                      : depth == 15 ? Format{16, 0x7C00, 0x03E0, 0x001F}
                      : depth == 16 ? Format{16, 0xF800, 0x07E0, 0x001F}
                                    : Format{32, 0xFF0000, 0x00FF00, 0x0000FF};
    EXPECT_EQ(d.bmType, 0);
    EXPECT_EQ(d.bmWidth, 641);
    EXPECT_EQ(d.bmHeight, 3);
    EXPECT_EQ(d.bmPlanes, 1);
    EXPECT_EQ(d.bmBitsPixel, expected.bits);
    EXPECT_EQ(d.bmWidthBytes, platform::EvenRowBytes(641, expected.bits));
    EXPECT_EQ(d.redMask, expected.red);
    EXPECT_EQ(d.greenMask, expected.green);
    EXPECT_EQ(d.blueMask, expected.blue);
}

TEST_P(DepthTest, WholeScreenIsWhatWasPainted) {
    ColourGrid grid(*painter, painter->root(), width, height);
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "MIT-SHM" : "XGetImage");
        screen->UseSharedMemory(shared);
        EXPECT_EQ(screen->UsesSharedMemory(), shared);
        grab::CaptureInputs inputs;
        inputs.grabForeground = false;
        ASSERT_EQ(Capture(inputs), 0);
        ASSERT_EQ(frame.description.bmWidth, width);
        ASSERT_EQ(frame.description.bmHeight, height);
        std::vector<uint8_t> bits = ReadBits(*frame.bitmap);
        EXPECT_EQ(CountMismatches(bits, frame.description, [&](int x, int y) { return grid.At(x, y); }), 0);
        // The byte that pads each row to an even length carries nothing.
        if (frame.description.bmWidthBytes * 8 > width * frame.description.bmBitsPixel) {
            for (int y = 0; y < height; ++y) {
                ASSERT_EQ(bits[static_cast<size_t>(y + 1) * frame.description.bmWidthBytes - 1], 0) << y;
            }
        }
    }
}

TEST_P(DepthTest, WindowPartlyOffScreenWithChildWindow) {
    // 100x80 at (600, 420) on a 641x481 screen: 41x61 of it is visible.
    Window window = painter->MapWindow(painter->root(), 600, 420, 100, 80);
    ColourGrid grid(*painter, window, 100, 80);
    unsigned long white = painter->Pixel(255, 255, 255);
    Window child = painter->MapWindow(window, 5, 6, 10, 12);
    painter->Fill(child, 0, 0, 10, 12, white);
    painter->SetActiveWindow(window);

    ASSERT_EQ(screen->ForegroundWindow(), window);
    grab::CaptureInputs inputs;
    ASSERT_EQ(Capture(inputs), 0);
    ASSERT_EQ(frame.description.bmWidth, 100);
    ASSERT_EQ(frame.description.bmHeight, 80);
    std::vector<uint8_t> bits = ReadBits(*frame.bitmap);
    EXPECT_EQ(CountMismatches(bits, frame.description,
                              [&](int x, int y) -> unsigned long {
                                  if (x >= 41 || y >= 61) return 0;  // off screen: black
                                  if (x >= 5 && x < 15 && y >= 6 && y < 18) return white;
                                  return grid.At(x, y);
                              }),
              0);
}

TEST_P(DepthTest, PaletteOnlyOnAPaletteDisplay) {
    unsigned long red = painter->Pixel(200, 10, 20);
    unsigned long teal = painter->Pixel(0, 128, 128);
    for (auto& entry : palette) entry = platform::PaletteEntry{7, 7, 7, 7};
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    ASSERT_EQ(Capture(inputs), 0);
    if (depth != 8) {
        EXPECT_FALSE(screen->GetSystemPalette(palette));
        for (const auto& entry : palette) ASSERT_EQ(entry.peRed, 7);  // left alone
        return;
    }
    ASSERT_LT(red, 256u);
    ASSERT_LT(teal, 256u);
    EXPECT_EQ(palette[red].peRed, 200);
    EXPECT_EQ(palette[red].peGreen, 10);
    EXPECT_EQ(palette[red].peBlue, 20);
    EXPECT_EQ(palette[teal].peRed, 0);
    EXPECT_EQ(palette[teal].peGreen, 128);
    EXPECT_EQ(palette[teal].peBlue, 128);
    unsigned long black = BlackPixel(painter->display(), 0);
    unsigned long white = WhitePixel(painter->display(), 0);
    EXPECT_EQ(palette[black].peRed + palette[black].peGreen + palette[black].peBlue, 0);
    EXPECT_EQ(palette[white].peRed & palette[white].peGreen & palette[white].peBlue, 255);
    for (const auto& entry : palette) ASSERT_EQ(entry.peFlags, 0);
}

INSTANTIATE_TEST_SUITE_P(Xvfb, DepthTest, testing::Values(8, 15, 16, 24), DepthName);

// Every 8-bit display maps its pixel values through a colormap, whatever
// the visual class: the palette is read on each, or 8-bit frames come out
// black. The parameter is Xvfb's -cc, which is X's class number.
class EightBitVisualTest : public XServerTest, public testing::WithParamInterface<int> {
protected:
    EightBitVisualTest() {
        depth = 8;
        serverArgs = {"-cc", std::to_string(GetParam())};
    }
};

TEST_P(EightBitVisualTest, PaletteIsRead) {
    Display* display = painter->display();
    ASSERT_EQ(DefaultVisual(display, 0)->c_class, GetParam());
    unsigned long black = BlackPixel(display, 0);
    unsigned long white = WhitePixel(display, 0);
    for (auto& entry : palette) entry = platform::PaletteEntry{7, 7, 7, 7};
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    ASSERT_EQ(Capture(inputs), 0);
    ASSERT_EQ(frame.description.bmBitsPixel, 8);
    EXPECT_EQ(palette[black].peRed + palette[black].peGreen + palette[black].peBlue, 0);
    EXPECT_EQ(palette[white].peRed & palette[white].peGreen & palette[white].peBlue, 255);
    if (GetParam() == TrueColor) {  // the pixel of the full red mask is pure red
        unsigned long red = DefaultVisual(display, 0)->red_mask;
        ASSERT_LT(red, 256u);
        EXPECT_EQ(palette[red].peRed, 255);
        EXPECT_EQ(palette[red].peGreen + palette[red].peBlue, 0);
    }
}

std::string VisualClassName(const testing::TestParamInfo<int>& info) {
    const char* names[] = {"StaticGray", "GrayScale", "StaticColor", "PseudoColor", "TrueColor"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Xvfb, EightBitVisualTest,
                         testing::Values(StaticGray, GrayScale, StaticColor, TrueColor), VisualClassName);

// Without MIT-SHM on the server the reads fall back to XGetImage.
class NoSharedMemoryTest : public XServerTest {
protected:
    NoSharedMemoryTest() { serverArgs = {"-extension", "MIT-SHM"}; }
};

TEST_F(NoSharedMemoryTest, PixelsStillRight) {
    ColourGrid grid(*painter, painter->root(), width, height);
    EXPECT_FALSE(screen->UsesSharedMemory());
    screen->UseSharedMemory(true);  // cannot be had
    EXPECT_FALSE(screen->UsesSharedMemory());
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    ASSERT_EQ(Capture(inputs), 0);
    std::vector<uint8_t> bits = ReadBits(*frame.bitmap);
    EXPECT_EQ(CountMismatches(bits, frame.description, [&](int x, int y) { return grid.At(x, y); }), 0);
}

// The shared segment outlives each read: smaller and larger reads after a
// first one must still come out whole.
TEST_P(DepthTest, SharedReadsOfChangingSizes) {
    ColourGrid grid(*painter, painter->root(), width, height);
    ASSERT_TRUE(screen->UsesSharedMemory());
    struct Size {
        int x, y, w, h;
    } sizes[] = {{3, 4, 10, 10}, {0, 0, width, height}, {100, 50, 5, 3}, {0, 0, width, height}, {1, 1, 333, 77}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        std::unique_ptr<platform::Bitmap> bitmap = screen->CreateCompatibleBitmap(s.w, s.h);
        ASSERT_TRUE(bitmap);
        ASSERT_TRUE(screen->CopyToBitmap(*bitmap, platform::ClientArea{s.x, s.y, s.w, s.h}));
        std::vector<uint8_t> bits = ReadBits(*bitmap);
        EXPECT_TRUE(screen->UsesSharedMemory());
        EXPECT_EQ(CountMismatches(bits, bitmap->Describe(), [&](int x, int y) { return grid.At(s.x + x, s.y + y); }),
                  0);
    }
}

TEST_F(XServerTest, BitmapsThatCannotBeMade) {
    EXPECT_FALSE(screen->CreateCompatibleBitmap(0, 10));
    EXPECT_FALSE(screen->CreateCompatibleBitmap(10, 0));
    EXPECT_FALSE(screen->CreateCompatibleBitmap(-1, 10));
    EXPECT_FALSE(screen->CreateCompatibleBitmap(40000, 10));  // beyond X's 16-bit sizes
    EXPECT_TRUE(screen->CreateCompatibleBitmap(1, 1));
}

TEST_F(XServerTest, ShortBufferGetsWholeRowsAndNoMore) {
    ColourGrid grid(*painter, painter->root(), width, height);
    std::unique_ptr<platform::Bitmap> bitmap = screen->CreateCompatibleBitmap(width, height);
    ASSERT_TRUE(bitmap);
    ASSERT_TRUE(screen->CopyToBitmap(*bitmap, platform::ClientArea{0, 0, width, height}));
    platform::BitmapDescription d = bitmap->Describe();
    std::vector<uint8_t> bits(static_cast<size_t>(d.bmWidthBytes) * 2 + 10, 0xAB);
    bitmap->GetBitmapBits(bits.data(), bits.size() - 4);
    EXPECT_EQ(PixelAt(bits, d, 0, 2) & 0xFFFFFF, grid.At(0, 2));
    for (size_t i = bits.size() - 4; i < bits.size(); ++i) EXPECT_EQ(bits[i], 0xAB);
}

}  // namespace
}  // namespace x11test
