// The whole road on a real server: paint, capture, write the BMP file, read
// the file back as any BMP reader would and find the painted colours.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "imagefile/image_writer.h"
#include "tests/x11/x11_fixture.h"

namespace x11test {
namespace {

class QuietHost : public imagefile::ImageWriteHost {
public:
    void StopGrabbing() override { ++stops; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    int JpegQuality() override { return 75; }
    int stops = 0;
    std::vector<std::string> messages;
};

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
}

// A channel of a BMP pixel scaled to 8 bits by its mask.
struct Field {
    uint32_t mask;
    uint8_t Of(uint32_t word) const {
        int shift = 0, bits = 0;
        for (uint32_t m = mask; !(m & 1); m >>= 1) ++shift;
        for (uint32_t m = mask >> shift; m & 1; m >>= 1) ++bits;
        return static_cast<uint8_t>(((word & mask) >> shift) << (8 - bits));
    }
};

// A decoded BMP: 8-bit RGB, rows top first.
struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture DecodeBmp(const std::vector<uint8_t>& b) {
    Picture p;
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Le(b, 2, 4), b.size());
    uint32_t offBits = Le(b, 10, 4);
    p.width = static_cast<int>(Le(b, 18, 4));
    p.height = static_cast<int>(Le(b, 22, 4));
    int bitCount = static_cast<int>(Le(b, 28, 2));
    uint32_t compression = Le(b, 30, 4);
    Field red{0x7C00}, green{0x03E0}, blue{0x001F};
    if (compression == 3) {
        red.mask = Le(b, 54, 4);
        green.mask = Le(b, 58, 4);
        blue.mask = Le(b, 62, 4);
    } else {
        EXPECT_EQ(compression, 0u);
    }
    size_t rowBytes = (static_cast<size_t>(p.width) * bitCount / 8 + 3) / 4 * 4;
    EXPECT_EQ(b.size(), offBits + rowBytes * p.height);
    for (int y = 0; y < p.height; ++y) {
        size_t row = offBits + rowBytes * (p.height - 1 - y);  // bottom-up
        for (int x = 0; x < p.width; ++x) {
            if (bitCount == 8) {
                size_t entry = 54 + 4 * b[row + x];
                p.pixels.push_back(Rgb{b[entry + 2], b[entry + 1], b[entry]});
            } else if (bitCount == 16) {
                uint32_t word = Le(b, row + 2 * x, 2);
                p.pixels.push_back(Rgb{red.Of(word), green.Of(word), blue.Of(word)});
            } else {
                const uint8_t* px = &b[row + 3 * x];
                p.pixels.push_back(Rgb{px[2], px[1], px[0]});
            }
        }
    }
    return p;
}

// The colour as the depth keeps it: top 5 (or 6) bits of each channel.
Rgb Kept(Rgb c, int depth) {
    auto keep = [](uint8_t v, int bits) { return static_cast<uint8_t>(v >> (8 - bits) << (8 - bits)); };
    if (depth == 15) return Rgb{keep(c.r, 5), keep(c.g, 5), keep(c.b, 5)};
    if (depth == 16) return Rgb{keep(c.r, 5), keep(c.g, 6), keep(c.b, 5)};
    return c;
}

class BmpRoundTripTest : public DepthTest {
protected:
    void SetUp() override {
        DepthTest::SetUp();
        char pattern[] = "/tmp/quorvane-bmp-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        folder = pattern;
    }
    void TearDown() override {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    std::string folder;
};

TEST_P(BmpRoundTripTest, FileShowsWhatWasPainted) {
    ColourGrid grid(*painter, painter->root(), width, height);
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    ASSERT_EQ(Capture(inputs), 0);

    std::string path = folder + "/Quorvane.bmp";
    QuietHost host;
    ASSERT_EQ(imagefile::WriteImageFile(path, frame.description, *frame.bitmap, palette, imagefile::kBmpFormat,
                                        host),
              1);
    EXPECT_TRUE(host.messages.empty());
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 54u);
    Picture picture = DecodeBmp(bytes);
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb want = Kept(CellColour(x / grid.cellWidth, y / grid.cellHeight), depth);
            Rgb got = picture.At(x, y);
            if ((got.r != want.r || got.g != want.g || got.b != want.b) && ++wrong <= 5) {
                ADD_FAILURE() << x << "," << y << ": " << int(got.r) << " " << int(got.g) << " " << int(got.b)
                              << " instead of " << int(want.r) << " " << int(want.g) << " " << int(want.b);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Xvfb, BmpRoundTripTest, testing::Values(8, 15, 16, 24), DepthName);

}  // namespace
}  // namespace x11test
