// BMP files are exact: compare bytes, not pictures.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_test_support.h"
#include "imagefile/bmp_format.h"
#include "imagefile/image_writer.h"
#include "imagefile/messages.h"

namespace {

using imagetest::MakeFrame;
using imagetest::ReadBytes;
using imagetest::RecordingHost;
using imagetest::TempDir;

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

int WriteBmp(const std::string& path, const platform::MemoryBitmap& frame, RecordingHost& host,
             const platform::Palette* palette = nullptr) {
    platform::Palette empty{};
    return imagefile::WriteImageFile(path, frame.Describe(), frame, palette ? *palette : empty,
                                     imagefile::kBmpFormat, host);
}

// Hand-made files catch a fault that a test computing its own expectation
// from the same reading of the format would share.
TEST(BmpGoldenBytes, TwoByTwo24BitFrame) {
    platform::BitmapDescription d;
    d.bmWidth = 2;
    d.bmHeight = 2;
    d.bmWidthBytes = 6;
    d.bmBitsPixel = 24;
    platform::MemoryBitmap frame(d, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const std::vector<uint8_t> expected = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,        // file header
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,      // size, width, height, planes, bits
        0, 0, 0, 0, 16, 0, 0, 0,                               // BI_RGB, size of image
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,        // resolution, colours
        7, 8, 9, 10, 11, 12, 0, 0,                             // bottom row first
        1, 2, 3, 4, 5, 6, 0, 0,
    };
    TempDir dir;
    RecordingHost host;
    EXPECT_EQ(WriteBmp(dir.File("a.bmp"), frame, host), 1);
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(ReadBytes(dir.File("a.bmp")), expected);
}

TEST(BmpGoldenBytes, OneByTwo565FrameCarriesItsMasks) {
    platform::BitmapDescription d;
    d.bmWidth = 1;
    d.bmHeight = 2;
    d.bmWidthBytes = 2;
    d.bmBitsPixel = 16;
    d.redMask = 0xF800;
    d.greenMask = 0x07E0;
    d.blueMask = 0x001F;
    platform::MemoryBitmap frame(d, {0x00, 0xF8, 0xE0, 0x07});  // red over green
    const std::vector<uint8_t> expected = {
        'B', 'M', 74, 0, 0, 0, 0, 0, 0, 0, 66, 0, 0, 0,
        40, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 16, 0,
        3, 0, 0, 0, 8, 0, 0, 0,                                // BI_BITFIELDS
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0,     // red, green, blue masks
        0xE0, 0x07, 0, 0,                                      // bottom row: green
        0x00, 0xF8, 0, 0,
    };
    TempDir dir;
    RecordingHost host;
    EXPECT_EQ(WriteBmp(dir.File("a.bmp"), frame, host), 1);
    EXPECT_EQ(ReadBytes(dir.File("a.bmp")), expected);
}

struct DepthCase {
    const char* name;
    int bitsPerPixel;
    int32_t width;
    int32_t rowBytes;  // 0: the even length
    uint32_t masks[3];
    uint32_t bitCount, compression, offBits;
};

class BmpDepths : public testing::TestWithParam<DepthCase> {};

// The picture bytes one file row must hold for a buffer row.
std::vector<uint8_t> PictureBytes(const DepthCase& c, const uint8_t* row) {
    std::vector<uint8_t> bytes;
    for (int32_t x = 0; x < c.width; ++x) {
        int in = c.bitsPerPixel / 8;
        int out = c.bitsPerPixel == 32 ? 3 : in;
        bytes.insert(bytes.end(), row + x * in, row + x * in + out);
    }
    return bytes;
}

TEST_P(BmpDepths, HeadersTableAndRowsBottomUp) {
    const DepthCase& c = GetParam();
    const int32_t height = 3;
    platform::MemoryBitmap frame =
        MakeFrame(c.width, height, c.bitsPerPixel, c.rowBytes, c.masks[0], c.masks[1], c.masks[2]);
    platform::Palette palette;
    imagetest::FillPalette(palette);
    TempDir dir;
    RecordingHost host;
    ASSERT_EQ(WriteBmp(dir.File("shot.bmp"), frame, host, &palette), 1);
    EXPECT_TRUE(host.events.empty());
    std::vector<uint8_t> file = ReadBytes(dir.File("shot.bmp"));

    uint32_t fileBytesPerPixel = c.bitCount / 8;
    uint32_t L = (fileBytesPerPixel * c.width + 3) / 4 * 4;
    ASSERT_EQ(file.size(), c.offBits + L * height);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Le32(file, 2), file.size());           // bfSize
    EXPECT_EQ(Le32(file, 6), 0u);                    // reserved
    EXPECT_EQ(Le32(file, 10), c.offBits);
    EXPECT_EQ(Le32(file, 14), 40u);
    EXPECT_EQ(Le32(file, 18), uint32_t(c.width));
    EXPECT_EQ(Le32(file, 22), uint32_t(height));
    EXPECT_EQ(Le16(file, 26), 1u);
    EXPECT_EQ(Le16(file, 28), c.bitCount);
    EXPECT_EQ(Le32(file, 30), c.compression);
    EXPECT_EQ(Le32(file, 34), L * height);
    for (size_t at = 38; at < 54; at += 4) EXPECT_EQ(Le32(file, at), 0u) << "offset " << at;

    if (c.compression == imagefile::kBiBitfields) {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Le32(file, 54 + 4 * i), c.masks[i]);
    }
    if (c.bitsPerPixel == 8) {
        for (int i = 0; i < 256; ++i) {
            const uint8_t* e = file.data() + 54 + 4 * i;
            ASSERT_EQ(std::vector<uint8_t>(e, e + 4),
                      (std::vector<uint8_t>{palette[i].peBlue, palette[i].peGreen, palette[i].peRed,
                                            palette[i].peFlags}))
                << "colour table entry " << i;
        }
    }

    const int32_t stride = frame.Describe().bmWidthBytes;
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t* source = frame.bits().data() + (height - 1 - i) * stride;
        std::vector<uint8_t> want = PictureBytes(c, source);
        want.resize(L, 0);
        const uint8_t* row = file.data() + c.offBits + i * L;
        EXPECT_EQ(std::vector<uint8_t>(row, row + L), want) << "file row " << i;
    }
}

constexpr uint32_t k555[3] = {0x7C00, 0x03E0, 0x001F};
constexpr uint32_t k565[3] = {0xF800, 0x07E0, 0x001F};
constexpr uint32_t kBgrx[3] = {0xFF0000, 0x00FF00, 0x0000FF};

INSTANTIATE_TEST_SUITE_P(
    Frames, BmpDepths,
    testing::Values(
        DepthCase{"d8w640", 8, 640, 0, {0, 0, 0}, 8, 0, 1078},
        DepthCase{"d8w641", 8, 641, 0, {0, 0, 0}, 8, 0, 1078},
        DepthCase{"d8w641rows644", 8, 641, 644, {0, 0, 0}, 8, 0, 1078},
        DepthCase{"d16w640", 16, 640, 0, {0, 0, 0}, 16, 0, 54},
        DepthCase{"d16w641", 16, 641, 0, {0, 0, 0}, 16, 0, 54},
        DepthCase{"d16w641mask555", 16, 641, 0, {k555[0], k555[1], k555[2]}, 16, 0, 54},
        DepthCase{"d16w640mask565", 16, 640, 0, {k565[0], k565[1], k565[2]}, 16, 3, 66},
        DepthCase{"d16w641mask565", 16, 641, 0, {k565[0], k565[1], k565[2]}, 16, 3, 66},
        DepthCase{"d24w640", 24, 640, 0, {0, 0, 0}, 24, 0, 54},
        DepthCase{"d24w641", 24, 641, 0, {0, 0, 0}, 24, 0, 54},
        DepthCase{"d32w640", 32, 640, 0, {kBgrx[0], kBgrx[1], kBgrx[2]}, 24, 0, 54},
        DepthCase{"d32w641", 32, 641, 0, {kBgrx[0], kBgrx[1], kBgrx[2]}, 24, 0, 54}),
    [](const testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });

TEST(BmpRowLength, Width641At24And32BitsGives1924ByteRows) {
    for (int bits : {24, 32}) {
        TempDir dir;
        RecordingHost host;
        ASSERT_EQ(WriteBmp(dir.File("a.bmp"), MakeFrame(641, 5, bits), host), 1);
        std::vector<uint8_t> file = ReadBytes(dir.File("a.bmp"));
        EXPECT_EQ(Le32(file, 34), 1924u * 5) << bits;
        EXPECT_EQ(file.size(), 54u + 1924 * 5) << bits;
    }
}

TEST(BmpUnsupportedDepth, LeavesAnEmptyFileAndGoesOn) {
    for (int bits : {1, 4}) {
        TempDir dir;
        imagetest::WriteBytes(dir.File("a.bmp"), "previous");
        RecordingHost host;
        EXPECT_EQ(WriteBmp(dir.File("a.bmp"), MakeFrame(10, 4, bits), host), 1);
        EXPECT_EQ(host.events, std::vector<std::string>{std::string("message:") + imagefile::kDepthMessage});
        EXPECT_TRUE(imagetest::Exists(dir.File("a.bmp")));
        EXPECT_TRUE(ReadBytes(dir.File("a.bmp")).empty());
        EXPECT_EQ(dir.Names(), std::set<std::string>{"a.bmp"});
    }
}

TEST(BmpUnsupportedDepth, MessageTextIsExact) {
    EXPECT_STREQ(imagefile::kDepthMessage,
                 "Cannot write image file!\nQuorvane supports 8, 16, 24 and\n32 bit color depths only");
}

// A bitmap that must not be read: the writer has to refuse it first.
class UnreadableBitmap : public platform::Bitmap {
public:
    explicit UnreadableBitmap(const platform::BitmapDescription& d) : d_(d) {}
    platform::BitmapDescription Describe() const override { return d_; }
    void GetBitmapBits(uint8_t*, size_t) const override { ADD_FAILURE() << "pixels read"; }

private:
    platform::BitmapDescription d_;
};

TEST(BmpTooLarge, RefusedBeforeReadingAndThePreviousImageStays) {
    platform::BitmapDescription d;
    d.bmWidth = 40000;
    d.bmHeight = 40000;  // 4.8 GB of rows: beyond the 32-bit size fields
    d.bmWidthBytes = 160000;
    d.bmBitsPixel = 32;
    UnreadableBitmap frame(d);
    TempDir dir;
    imagetest::WriteBytes(dir.File("a.bmp"), "previous");
    RecordingHost host;
    std::set<std::string> namesWhileShown;
    host.whileShown = [&] { namesWhileShown = dir.Names(); };
    platform::Palette palette{};
    EXPECT_EQ(imagefile::WriteImageFile(dir.File("a.bmp"), d, frame, palette, imagefile::kBmpFormat, host), 0);
    EXPECT_EQ(namesWhileShown, std::set<std::string>{"a.bmp"});  // no temporary file waits on the box
    EXPECT_EQ(host.events, std::vector<std::string>{std::string("message:") + imagefile::kBmpTooLargeMessage});
    EXPECT_EQ(ReadBytes(dir.File("a.bmp")), (std::vector<uint8_t>{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
    EXPECT_EQ(dir.Names(), std::set<std::string>{"a.bmp"});
}

struct PlanCase {
    int bitsPerPixel;
    int32_t width, height;
    bool fits;
};

TEST(BmpPlan, SizesNearThe32BitLimit) {
    const PlanCase cases[] = {
        {8, 4, 1073741554, true},        // 1078 + 4 x h = 0xFFFFFFFE
        {8, 4, 1073741555, false},       // one row more: 0x100000002
        {24, 1431655766, 1, false},      // 3 x width wraps to 2 in 32 bits
        {32, 2147483647, 1, false},
        {16, 65535, 32767, true},
        {24, 32767, 32767, true},        // 3.2 GB
        {24, 40000, 40000, false},       // 4.8 GB
    };
    for (const PlanCase& c : cases) {
        platform::BitmapDescription d;
        d.bmWidth = c.width;
        d.bmHeight = c.height;
        d.bmBitsPixel = static_cast<uint16_t>(c.bitsPerPixel);
        imagefile::BmpLayout layout;
        bool fits = imagefile::PlanBmp(d, layout) == imagefile::BmpPlan::kOk;
        EXPECT_EQ(fits, c.fits) << c.bitsPerPixel << " bits, " << c.width << " x " << c.height;
        if (fits) {
            uint64_t rows = uint64_t{layout.rowBytes} * uint64_t(c.height);
            EXPECT_EQ(layout.sizeImage, rows);
            EXPECT_EQ(layout.fileSize, layout.offBits + rows);
        }
    }
}

TEST(BmpDamagedFrame, RowsLongerThanTheirBufferAreRefused) {
    platform::BitmapDescription d;
    d.bmWidth = 10;
    d.bmHeight = 2;
    d.bmWidthBytes = 20;  // 10 pixels of 3 bytes need 30
    d.bmBitsPixel = 24;
    UnreadableBitmap frame(d);
    platform::Palette palette{};
    for (int format : {0, imagefile::kBmpFormat}) {
        TempDir dir;
        RecordingHost host;
        EXPECT_EQ(imagefile::WriteImageFile(dir.File("a.img"), d, frame, palette, format, host), 0);
        EXPECT_EQ(host.events, std::vector<std::string>{std::string("message:") + imagefile::kBadFrameMessage});
        EXPECT_TRUE(dir.Names().empty());
    }
}

TEST(BmpRewrite, ReplacesThePreviousImageWithoutLeftovers) {
    TempDir dir;
    RecordingHost host;
    ASSERT_EQ(WriteBmp(dir.File("a.bmp"), MakeFrame(64, 64, 32), host), 1);
    ASSERT_EQ(WriteBmp(dir.File("a.bmp"), MakeFrame(3, 2, 24), host), 1);
    EXPECT_EQ(ReadBytes(dir.File("a.bmp")).size(), 54u + 12 * 2);
    EXPECT_EQ(dir.Names(), std::set<std::string>{"a.bmp"});
}

// A write that fails halfway (the file size limit stands in for a full
// disk): the error's own text, result 0, and the old image untouched.
TEST(BmpWriteFailure, HalfwayKeepsThePreviousImage) {
    TempDir dir;
    const std::string path = dir.File("a.bmp");
    imagetest::WriteBytes(path, "previous");
    imagetest::ChildResult child = imagetest::RunInChild(64 * 1024, [&](int fd) {
        RecordingHost host;
        int result = WriteBmp(path, MakeFrame(1920, 200, 32), host);
        imagetest::WriteAll(fd, imagetest::JoinEvents(host.events));
        return result;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.code, 0);
    EXPECT_EQ(child.output, "message:File too large: " + path + "\n");
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
    EXPECT_EQ(dir.Names(), std::set<std::string>{"a.bmp"});
}

}  // namespace
