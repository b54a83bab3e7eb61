// JPEG is lossy: check what is stable (markers, header fields, tables,
// size) exactly and colours within a tolerance, decoding with libjpeg.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "image_test_support.h"
#include "imagefile/image_writer.h"
#include "imagefile/jpeg_writer.h"
#include "jpeg_rows.h"

namespace {

using imagetest::MakeFrame;
using imagetest::ReadBytes;
using imagetest::RecordingHost;
using imagetest::TempDir;

constexpr int kJpegFormat = 0;

struct Decoded {
    bool ok = false;
    std::string error;
    int width = 0, height = 0, components = 0;
    bool jfif = false;
    int jfifMajor = 0, jfifMinor = 0, densityUnit = -1, xDensity = 0, yDensity = 0;
    int hSamp[3] = {}, vSamp[3] = {};
    bool progressive = false, arithmetic = false;
    std::vector<int> quant[2];  // natural order
    std::vector<uint8_t> rgb;
};

struct DecodeErrors {
    jpeg_error_mgr standard;
    jmp_buf jump;
};

void DecodeErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<DecodeErrors*>(cinfo->err)->jump, 1); }

// Plain C style: nothing with a destructor lives across the setjmp.
bool DecodeInto(FILE* in, jpeg_decompress_struct* cinfo, DecodeErrors* errors, Decoded* out) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(cinfo);
    jpeg_stdio_src(cinfo, in);
    jpeg_read_header(cinfo, TRUE);
    out->width = static_cast<int>(cinfo->image_width);
    out->height = static_cast<int>(cinfo->image_height);
    out->components = cinfo->num_components;
    out->jfif = cinfo->saw_JFIF_marker;
    out->jfifMajor = cinfo->JFIF_major_version;
    out->jfifMinor = cinfo->JFIF_minor_version;
    out->densityUnit = cinfo->density_unit;
    out->xDensity = cinfo->X_density;
    out->yDensity = cinfo->Y_density;
    for (int i = 0; i < 3 && i < cinfo->num_components; ++i) {
        out->hSamp[i] = cinfo->comp_info[i].h_samp_factor;
        out->vSamp[i] = cinfo->comp_info[i].v_samp_factor;
    }
    out->progressive = cinfo->progressive_mode;
    out->arithmetic = cinfo->arith_code;
    for (int t = 0; t < 2; ++t)
        if (cinfo->quant_tbl_ptrs[t])
            for (int i = 0; i < 64; ++i) out->quant[t].push_back(cinfo->quant_tbl_ptrs[t]->quantval[i]);
    jpegtest::ReadRgbRows(cinfo, &out->rgb);
    return true;
}

Decoded Decode(const std::string& path) {
    Decoded out;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        out.error = "cannot open " + path;
        return out;
    }
    jpeg_decompress_struct cinfo;
    DecodeErrors errors;
    cinfo.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = DecodeErrorExit;
    out.ok = DecodeInto(in, &cinfo, &errors, &out);
    if (!out.ok) out.error = "libjpeg could not decode " + path;
    jpeg_destroy_decompress(&cinfo);
    std::fclose(in);
    return out;
}

// The markers up to the scan, and whether every table is 8-bit: a
// baseline file has SOF0 and nothing else of the SOFn kind.
struct Markers {
    std::vector<int> codes;
    bool quantTables8Bit = true;
};

Markers ReadMarkers(const std::vector<uint8_t>& f) {
    Markers m;
    size_t at = 2;  // past SOI
    while (at + 4 <= f.size() && f[at] == 0xFF) {
        int code = f[at + 1];
        m.codes.push_back(code);
        size_t length = size_t(f[at + 2]) << 8 | f[at + 3];
        if (code == 0xDB) {
            for (size_t t = at + 4; t < at + 2 + length; t += 1 + 64 * ((f[t] >> 4) ? 2 : 1))
                if (f[t] >> 4) m.quantTables8Bit = false;
        }
        if (code == 0xDA) break;
        at += 2 + length;
    }
    return m;
}

bool Has(const std::vector<int>& codes, int code) {
    for (int c : codes)
        if (c == code) return true;
    return false;
}

int WriteJpeg(const std::string& path, const platform::MemoryBitmap& frame, RecordingHost& host,
              const platform::Palette* palette = nullptr) {
    platform::Palette empty{};
    return imagefile::WriteImageFile(path, frame.Describe(), frame, palette ? *palette : empty, kJpegFormat,
                                     host);
}

// A 32-bit frame of solid 16x16 blocks, one per MCU, so the colours survive
// the chroma subsampling nearly unchanged.
platform::MemoryBitmap BlockFrame(int32_t width, int32_t height, int bitsPerPixel, int32_t rowBytes = 0) {
    platform::MemoryBitmap frame = MakeFrame(width, height, bitsPerPixel, rowBytes);
    const int32_t stride = frame.Describe().bmWidthBytes;
    const int bytes = bitsPerPixel / 8;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = frame.bits().data() + y * stride + x * bytes;
            int block = (x / 16) + 7 * (y / 16);
            p[0] = uint8_t(40 + 50 * (block % 4));        // blue
            p[1] = uint8_t(30 + 70 * (block / 2 % 3));    // green
            p[2] = uint8_t(220 - 60 * (block / 3 % 4));   // red
        }
    return frame;
}

void ExpectColoursClose(const platform::MemoryBitmap& frame, const Decoded& jpeg, int tolerance) {
    const platform::BitmapDescription d = frame.Describe();
    const int bytes = d.bmBitsPixel / 8;
    for (int32_t y = 8; y < d.bmHeight; y += 16)
        for (int32_t x = 8; x < d.bmWidth; x += 16) {
            const uint8_t* want = frame.bits().data() + y * d.bmWidthBytes + x * bytes;
            const uint8_t* got = jpeg.rgb.data() + 3 * (size_t(y) * size_t(jpeg.width) + size_t(x));
            ASSERT_NEAR(got[0], want[2], tolerance) << "red at " << x << "," << y;
            ASSERT_NEAR(got[1], want[1], tolerance) << "green at " << x << "," << y;
            ASSERT_NEAR(got[2], want[0], tolerance) << "blue at " << x << "," << y;
        }
}

TEST(JpegFile, BaselineJfifWithTheLibraryDefaults) {
    TempDir dir;
    RecordingHost host;
    platform::MemoryBitmap frame = BlockFrame(96, 64, 32);
    ASSERT_EQ(WriteJpeg(dir.File("a.jpg"), frame, host), 1);
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(host.qualityReads, 1);

    Decoded jpeg = Decode(dir.File("a.jpg"));
    ASSERT_TRUE(jpeg.ok) << jpeg.error;
    EXPECT_EQ(jpeg.width, 96);
    EXPECT_EQ(jpeg.height, 64);
    EXPECT_EQ(jpeg.components, 3);
    EXPECT_TRUE(jpeg.jfif);
    EXPECT_EQ(jpeg.jfifMajor, 1);
    EXPECT_EQ(jpeg.jfifMinor, 1);
    EXPECT_EQ(jpeg.densityUnit, 0);
    EXPECT_EQ(jpeg.xDensity, 1);
    EXPECT_EQ(jpeg.yDensity, 1);
    EXPECT_EQ(jpeg.hSamp[0], 2);
    EXPECT_EQ(jpeg.vSamp[0], 2);
    for (int c = 1; c < 3; ++c) {
        EXPECT_EQ(jpeg.hSamp[c], 1);
        EXPECT_EQ(jpeg.vSamp[c], 1);
    }
    EXPECT_FALSE(jpeg.progressive);
    EXPECT_FALSE(jpeg.arithmetic);

    Markers markers = ReadMarkers(ReadBytes(dir.File("a.jpg")));
    EXPECT_TRUE(Has(markers.codes, 0xC0)) << "SOF0";
    for (int sof : {0xC1, 0xC2, 0xC3, 0xC9, 0xCA})
        EXPECT_FALSE(Has(markers.codes, sof)) << std::hex << sof;
    EXPECT_TRUE(Has(markers.codes, 0xC4)) << "Huffman tables";
    EXPECT_FALSE(Has(markers.codes, 0xDD)) << "restart interval";
    EXPECT_TRUE(markers.quantTables8Bit);

    ExpectColoursClose(frame, jpeg, 10);
    EXPECT_EQ(dir.Names(), std::set<std::string>{"a.jpg"});
}

// The standard tables of the JPEG standard's annex K, natural order.
const int kLuminance[64] = {
    16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55,
    14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29, 51, 87, 80, 62,
    18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const int kChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

std::vector<int> Scaled(const int (&table)[64], int quality) {
    long scale = jpeg_quality_scaling(quality);
    std::vector<int> out;
    for (int v : table) {
        long q = (v * scale + 50) / 100;
        out.push_back(int(q < 1 ? 1 : q > 255 ? 255 : q));  // baseline: at most 255
    }
    return out;
}

TEST(JpegFile, QuantTablesFollowTheSliderQuality) {
    for (int quality : {0, 1, 60, 100}) {
        TempDir dir;
        RecordingHost host;
        host.quality = quality;
        ASSERT_EQ(WriteJpeg(dir.File("a.jpg"), BlockFrame(32, 32, 24), host), 1);
        Decoded jpeg = Decode(dir.File("a.jpg"));
        ASSERT_TRUE(jpeg.ok) << jpeg.error;
        EXPECT_EQ(jpeg.quant[0], Scaled(kLuminance, quality)) << "quality " << quality;
        EXPECT_EQ(jpeg.quant[1], Scaled(kChrominance, quality)) << "quality " << quality;
    }
    // The library takes 0 as 1, and 100 gives tables of ones.
    EXPECT_EQ(Scaled(kLuminance, 0), Scaled(kLuminance, 1));
    EXPECT_EQ(Scaled(kChrominance, 100), std::vector<int>(64, 1));
}

// 641 pixels of 24 bits leave one fill byte per buffer row; it must be
// skipped, or every row after the first slides one byte.
TEST(JpegFile, OddWidthRowsKeepTheirPixels) {
    for (int bits : {24, 32}) {
        TempDir dir;
        RecordingHost host;
        host.quality = 95;
        platform::MemoryBitmap frame = BlockFrame(641, 48, bits);
        ASSERT_EQ(WriteJpeg(dir.File("a.jpg"), frame, host), 1);
        Decoded jpeg = Decode(dir.File("a.jpg"));
        ASSERT_TRUE(jpeg.ok) << jpeg.error;
        EXPECT_EQ(jpeg.width, 641);
        EXPECT_EQ(jpeg.height, 48);
        ExpectColoursClose(frame, jpeg, 8);
    }
}

TEST(JpegFile, PaletteAndSixteenBitFramesConvertBeforeCompression) {
    TempDir dir;
    platform::Palette palette;
    imagetest::FillPalette(palette);
    // 8 bits: palette index 200 is (200, 55, 88).
    platform::MemoryBitmap indexed = MakeFrame(33, 16, 8);
    for (uint8_t& b : indexed.bits()) b = 200;
    // 16 bits: 0x7C00 is red 248 in 5-5-5, with bit 15 set or not.
    platform::MemoryBitmap words = MakeFrame(32, 16, 16);
    for (size_t i = 0; i < words.bits().size(); i += 2) {
        words.bits()[i] = 0x00;
        words.bits()[i + 1] = (i / 2) % 2 ? 0xFC : 0x7C;
    }
    struct Case {
        const platform::MemoryBitmap* frame;
        int r, g, b;
    } cases[] = {{&indexed, 200, 55, 88}, {&words, 248, 0, 0}};
    for (const Case& c : cases) {
        RecordingHost host;
        host.quality = 100;
        ASSERT_EQ(WriteJpeg(dir.File("a.jpg"), *c.frame, host, &palette), 1);
        Decoded jpeg = Decode(dir.File("a.jpg"));
        ASSERT_TRUE(jpeg.ok) << jpeg.error;
        const uint8_t* p = jpeg.rgb.data() + 3 * (8 * size_t(jpeg.width) + 8);
        EXPECT_NEAR(p[0], c.r, 4);
        EXPECT_NEAR(p[1], c.g, 4);
        EXPECT_NEAR(p[2], c.b, 4);
    }
}

// A library error inside the process: the error manager returns, the
// library's text is shown, and the writer works again afterwards.
TEST(JpegLibraryError, EmptyImageIsReportedNotFatal) {
    TempDir dir;
    imagetest::WriteBytes(dir.File("a.jpg"), "previous");
    RecordingHost host;
    std::set<std::string> namesWhileShown;
    host.whileShown = [&] { namesWhileShown = dir.Names(); };
    platform::MemoryBitmap empty = MakeFrame(0, 0, 32);
    EXPECT_EQ(WriteJpeg(dir.File("a.jpg"), empty, host), 0);
    EXPECT_EQ(namesWhileShown, std::set<std::string>{"a.jpg"});  // no temporary file waits on the box
    EXPECT_EQ(host.events, std::vector<std::string>{"message:Empty JPEG image (DNL not supported)"});
    EXPECT_EQ(ReadBytes(dir.File("a.jpg")), (std::vector<uint8_t>{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
    EXPECT_EQ(dir.Names(), std::set<std::string>{"a.jpg"});

    RecordingHost again;
    EXPECT_EQ(WriteJpeg(dir.File("a.jpg"), BlockFrame(16, 16, 32), again), 1);
    EXPECT_TRUE(again.events.empty());
    EXPECT_TRUE(Decode(dir.File("a.jpg")).ok);
}

// A full disk, stood in for by a file size limit in a child: the process
// lives on, shows the library's message, returns 0 without stopping
// grabbing, and the old image stays whole.
TEST(JpegLibraryError, WriteFailureHalfwayKeepsThePreviousImage) {
    TempDir dir;
    const std::string path = dir.File("a.jpg");
    imagetest::WriteBytes(path, "previous");
    imagetest::ChildResult child = imagetest::RunInChild(16 * 1024, [&](int fd) {
        platform::MemoryBitmap noisy = MakeFrame(512, 512, 32);
        uint32_t seed = 1;
        for (uint8_t& b : noisy.bits()) b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
        RecordingHost host;
        host.quality = 100;
        int result = WriteJpeg(path, noisy, host);
        imagetest::WriteAll(fd, imagetest::JoinEvents(host.events));
        return result;
    });
    ASSERT_TRUE(child.exited) << "the child was killed";
    EXPECT_EQ(child.code, 0);
    EXPECT_EQ(child.output, "message:Output file write error --- out of disk space?\n");
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
    EXPECT_EQ(dir.Names(), std::set<std::string>{"a.jpg"});
}

TEST(JpegOpenFailure, WriteJpegFileSaysNotOpened) {
    TempDir dir;
    RecordingHost host;
    imagefile::RgbImage image;
    image.width = image.height = 8;
    image.pixels.assign(8 * 8 * 3, 128);
    std::string path = dir.File("none/a.jpg");
    EXPECT_EQ(imagefile::WriteJpegFile(path, 60, image, host), imagefile::kJpegNotOpened);
    EXPECT_EQ(host.events, (std::vector<std::string>{"stop", "message:Unable to open file " + path + " for writing"}));
    EXPECT_EQ(imagefile::WriteJpegFile(dir.File("a.jpg"), 60, image, host), imagefile::kJpegWritten);
}

}  // namespace
