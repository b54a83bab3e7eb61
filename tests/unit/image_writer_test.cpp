// What WriteImageFile tells the host, for both formats.
#include <sys/stat.h>

#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_test_support.h"
#include "imagefile/image_writer.h"
#include "imagefile/messages.h"

namespace {

using imagetest::MakeFrame;
using imagetest::RecordingHost;
using imagetest::TempDir;

constexpr int kJpegFormat = 0;

struct OpenFailureCase {
    const char* name;
    int format;
    bool readOnlyFile;  // else a folder that does not exist
};

class OpenFailure : public testing::TestWithParam<OpenFailureCase> {};

// The scheduler adds "Failed to write image to disk" itself; the writer
// stops grabbing first and then names the file.
TEST_P(OpenFailure, StopsGrabbingNamesTheFileAndLeavesItAlone) {
    const OpenFailureCase& c = GetParam();
    TempDir dir;
    std::string path = c.readOnlyFile ? dir.File("shot.img") : dir.File("missing/shot.img");
    if (c.readOnlyFile) {
        imagetest::WriteBytes(path, "keep me");
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    }
    platform::MemoryBitmap frame = MakeFrame(16, 16, 32);
    platform::Palette palette{};
    RecordingHost host;
    EXPECT_EQ(imagefile::WriteImageFile(path, frame.Describe(), frame, palette, c.format, host), 0);
    EXPECT_EQ(host.events, (std::vector<std::string>{"stop", "message:Unable to open file " + path + " for writing"}));
    if (c.readOnlyFile) {
        EXPECT_EQ(imagetest::ReadBytes(path), (std::vector<uint8_t>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        EXPECT_EQ(dir.Names(), std::set<std::string>{"shot.img"});
    } else {
        EXPECT_TRUE(dir.Names().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, OpenFailure,
                         testing::Values(OpenFailureCase{"BmpMissingFolder", imagefile::kBmpFormat, false},
                                         OpenFailureCase{"BmpReadOnlyFile", imagefile::kBmpFormat, true},
                                         OpenFailureCase{"JpegMissingFolder", kJpegFormat, false},
                                         OpenFailureCase{"JpegReadOnlyFile", kJpegFormat, true}),
                         [](const testing::TestParamInfo<OpenFailureCase>& info) {
                             return std::string(info.param.name);
                         });

// The open comes first in BMP mode, so an odd depth on a bad path is an
// open failure, not a depth message.
TEST(OpenFailure, ComesBeforeTheDepthCheckInBmpMode) {
    TempDir dir;
    std::string path = dir.File("missing/a.bmp");
    platform::MemoryBitmap frame = MakeFrame(8, 8, 4);
    platform::Palette palette{};
    RecordingHost host;
    EXPECT_EQ(imagefile::WriteImageFile(path, frame.Describe(), frame, palette, imagefile::kBmpFormat, host), 0);
    EXPECT_EQ(host.events, (std::vector<std::string>{"stop", "message:Unable to open file " + path + " for writing"}));
}

TEST(UnsupportedDepth, JpegModeWritesNothingAndGoesOn) {
    TempDir dir;
    platform::MemoryBitmap frame = MakeFrame(8, 8, 4);
    platform::Palette palette{};
    RecordingHost host;
    EXPECT_EQ(imagefile::WriteImageFile(dir.File("a.jpg"), frame.Describe(), frame, palette, kJpegFormat, host), 1);
    EXPECT_EQ(host.events, std::vector<std::string>{std::string("message:") + imagefile::kDepthMessage});
    EXPECT_EQ(host.qualityReads, 0);
    EXPECT_TRUE(dir.Names().empty());
}

// Every format index but 1 takes the JPEG path.
TEST(FormatIndex, AnythingButOneIsJpeg) {
    for (int format : {0, 2, 255, -1}) {
        TempDir dir;
        platform::MemoryBitmap frame = MakeFrame(8, 8, 24);
        platform::Palette palette{};
        RecordingHost host;
        ASSERT_EQ(imagefile::WriteImageFile(dir.File("a"), frame.Describe(), frame, palette, format, host), 1);
        std::vector<uint8_t> bytes = imagetest::ReadBytes(dir.File("a"));
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes[0], 0xFF) << format;
        EXPECT_EQ(bytes[1], 0xD8) << format;
        EXPECT_EQ(host.qualityReads, 1);
    }
}

// A frame too big for memory costs that cycle's image, not the program.
TEST(OutOfMemory, IsAFailedWriteAndThePreviousImageStays) {
    class Unreadable : public platform::MemoryBitmap {
    public:
        using MemoryBitmap::MemoryBitmap;
        platform::PixelRows Rows() const override { throw std::bad_alloc(); }
    };
    for (int format : {0, 1}) {
        TempDir dir;
        imagetest::WriteBytes(dir.File("a"), "previous");
        platform::MemoryBitmap plain = MakeFrame(8, 8, 32);
        Unreadable frame(plain.Describe(), plain.bits());
        platform::Palette palette{};
        RecordingHost host;
        EXPECT_EQ(imagefile::WriteImageFile(dir.File("a"), frame.Describe(), frame, palette, format, host), 0);
        EXPECT_EQ(host.events, std::vector<std::string>{std::string("message:") + imagefile::kOutOfMemoryMessage});
        EXPECT_EQ(dir.Names(), std::set<std::string>{"a"});
        std::vector<uint8_t> bytes = imagetest::ReadBytes(dir.File("a"));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "previous");
    }
}

// A frame whose own rows are shorter than its description says, though
// the description itself is consistent: a capture that changed under us.
class ShortRowsBitmap : public platform::Bitmap {
public:
    explicit ShortRowsBitmap(const platform::BitmapDescription& d) : d_(d), bytes_(64, 0) {}
    platform::BitmapDescription Describe() const override { return d_; }
    platform::PixelRows Rows() const override { return platform::PixelRows{bytes_.data(), 8}; }

private:
    platform::BitmapDescription d_;
    std::vector<uint8_t> bytes_;
};

// Every way a frame can fail to become an image is told to the host as a
// failed write once, with its cause: with "Keep grabbing after errors" on
// no box shows, and that is the only word the status line, the log and
// the notification get.
TEST(FailedWrite, EveryRefusedFrameIsToldAsAFailedWrite) {
    platform::BitmapDescription consistent;
    consistent.bmWidth = 10;
    consistent.bmHeight = 2;
    consistent.bmWidthBytes = 40;
    consistent.bmBitsPixel = 32;
    platform::BitmapDescription longRows = consistent;
    longRows.bmWidthBytes = 20;  // 10 pixels of 4 bytes need 40
    platform::BitmapDescription oddDepth = consistent;
    oddDepth.bmBitsPixel = 7;
    struct Case {
        const char* name;
        platform::BitmapDescription d;
        bool shortOwnRows;
        const char* cause;
    } cases[] = {
        {"rows longer than their buffer", longRows, false, imagefile::kBadFrameCause},
        {"the frame's own rows too short", consistent, true, imagefile::kBadFrameCause},
        {"a depth that is not written", oddDepth, false, imagefile::kDepthCause},
    };
    platform::Palette palette{};
    for (const Case& c : cases) {
        for (int format : {kJpegFormat, imagefile::kBmpFormat}) {
            SCOPED_TRACE(std::string(c.name) + (format ? " (BMP)" : " (JPEG)"));
            TempDir dir;
            const std::string path = dir.File("shot.img");
            ShortRowsBitmap shortRows(c.d);
            platform::MemoryBitmap whole = MakeFrame(10, 2, 32);
            const platform::Bitmap& frame = c.shortOwnRows ? static_cast<const platform::Bitmap&>(shortRows)
                                                           : static_cast<const platform::Bitmap&>(whole);
            RecordingHost host;
            imagefile::WriteImageFile(path, c.d, frame, palette, format, host);
            EXPECT_EQ(host.writeFailures, std::vector<std::string>{path + ": " + c.cause});
        }
    }
}

}  // namespace
