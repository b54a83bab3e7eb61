// The changes-only JPEG: every file it makes, whichever rows it codes
// anew, is byte for byte what cjpeg -quality Q -restart 1 makes of the
// same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "imagefile/changes_jpeg.h"
#include "imagefile/changes_jpeg_file.h"
#include "imagefile/image_writer.h"
#include "imagefile/row_coded_jpeg.h"
#include "tests/unit/image_test_support.h"
#include "tests/unit/reference_jpeg.h"

namespace {

using imagefile::ChangesJpegEncoder;
using imagefile::ChangesReport;
using imagefile::FrameChanges;
using imagefile::JpegLayout;
using imagefile::JpegRows;
using imagefile::RowSpan;

// Packed RGB pixels with detail in every block, so each row's segment is
// long and a wrong row shows.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    Picture(int w, int h, uint32_t seed) : width(w), height(h), rgb(size_t(w) * size_t(h) * 3) {
        uint32_t state = seed * 2654435761u + 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
                p[0] = static_cast<uint8_t>(x * 3 + y);
                p[1] = static_cast<uint8_t>((x ^ y) + (state & 15));
                p[2] = static_cast<uint8_t>(y * 5 - x + ((state >> 8) & 7));
            }
    }
    // Paints a rectangle in a colour of its own, with a pattern inside.
    void Paint(int x0, int y0, int w, int h, uint8_t shade) {
        for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) {
                uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
                p[0] = shade;
                p[1] = static_cast<uint8_t>(shade + x);
                p[2] = static_cast<uint8_t>(255 - shade + y);
            }
    }
};

// The picture's rows as the writer hands them over, packed RGB or blue,
// green, red and a spare byte as a 32-bit frame has them.
class PictureRows {
public:
    PictureRows(const Picture& picture, JpegLayout layout) : picture_(picture) {
        rows_.width = picture.width;
        rows_.height = picture.height;
        rows_.layout = layout;
        if (layout == JpegLayout::kBgrx) {
            bgrx_.resize(size_t(picture.width) * size_t(picture.height) * 4);
            for (size_t i = 0; i < size_t(picture.width) * size_t(picture.height); ++i) {
                bgrx_[i * 4] = picture.rgb[i * 3 + 2];
                bgrx_[i * 4 + 1] = picture.rgb[i * 3 + 1];
                bgrx_[i * 4 + 2] = picture.rgb[i * 3];
                bgrx_[i * 4 + 3] = static_cast<uint8_t>(i);
            }
            rows_.row = [this](int32_t y) { return bgrx_.data() + size_t(y) * size_t(picture_.width) * 4; };
        } else {
            rows_.row = [this](int32_t y) { return picture_.rgb.data() + size_t(y) * size_t(picture_.width) * 3; };
        }
    }
    const JpegRows& rows() const { return rows_; }

private:
    const Picture& picture_;
    std::vector<uint8_t> bgrx_;
    JpegRows rows_;
};

std::string Encode(ChangesJpegEncoder& encoder, const Picture& picture, int quality, const FrameChanges& changes,
                   JpegLayout layout, ChangesReport* report) {
    PictureRows rows(picture, layout);
    std::string file, error;
    EXPECT_TRUE(encoder.Encode(rows.rows(), quality, changes, &file, report, &error)) << error;
    return file;
}

FrameChanges Damage(std::vector<RowSpan> damaged) {
    FrameChanges changes;
    changes.known = true;
    changes.damaged = std::move(damaged);
    return changes;
}

TEST(RowCodedJpeg, SplitsTheReferenceFileIntoOneSegmentPerRowAndJoinsItBack) {
    struct Size {
        int width, height;
    };
    for (Size size : {Size{1, 1}, Size{7, 15}, Size{64, 16}, Size{33, 17}, Size{200, 95}, Size{161, 130}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        Picture picture(size.width, size.height, 3);
        std::string reference = jpegtest::ReferenceJpeg(picture.rgb, size.width, size.height, 75);
        imagefile::RowCodedJpeg split;
        ASSERT_TRUE(imagefile::SplitRowCodedJpeg(reference, &split));
        EXPECT_EQ(split.rows.size(), size_t(imagefile::McuRowCount(size.height)));
        EXPECT_EQ(imagefile::JoinRowCodedJpeg(split), reference);
    }
}

TEST(RowCodedJpeg, RefusesFilesItCannotSplice) {
    Picture picture(48, 40, 5);
    std::string reference = jpegtest::ReferenceJpeg(picture.rgb, 48, 40, 75);
    imagefile::RowCodedJpeg split;
    ASSERT_TRUE(imagefile::SplitRowCodedJpeg(reference, &split));
    const std::string noEnd = reference.substr(0, reference.size() - 2);
    std::string wrongMarker = reference;  // RST3 where RST0 belongs
    size_t rst = wrongMarker.find("\xFF\xD0", split.header.size());
    ASSERT_NE(rst, std::string::npos);
    wrongMarker[rst + 1] = '\xD3';
    for (const std::string& bad : {std::string(), std::string("\xFF\xD8"), noEnd, wrongMarker,
                                   reference + std::string("\x00", 1)}) {
        EXPECT_FALSE(imagefile::SplitRowCodedJpeg(bad, &split));
    }
}

// One case: a first frame coded whole, then an edit of it, told as damage
// or found by comparing every row.
struct EditCase {
    const char* name;
    int width, height;
    int quality;
    std::vector<RowSpan> edits;  // rows painted over; empty: a still screen
    int rowsCoded;               // MCU rows the second frame codes
};

TEST(ChangesJpeg, EveryFileEqualsTheReferenceAndOnlyChangedRowsAreCoded) {
    const std::vector<EditCase> cases = {
        {"still screen", 160, 96, 60, {}, 0},
        {"one place", 160, 96, 60, {{36, 10}}, 1},
        {"a patch across a row boundary", 160, 96, 60, {{28, 8}}, 2},
        {"the first row", 160, 96, 60, {{0, 3}}, 1},
        {"the last row", 160, 96, 60, {{90, 6}}, 1},
        {"two places", 160, 96, 60, {{5, 2}, {70, 2}}, 2},
        {"the whole screen", 160, 96, 60, {{0, 96}}, 6},
        {"odd height, the partial last row", 150, 101, 60, {{97, 4}}, 1},
        {"odd height, a middle row", 150, 101, 60, {{50, 1}}, 1},
        {"lowest quality (16-bit tables)", 160, 96, 1, {{36, 10}}, 1},
        {"quality 10", 160, 96, 10, {{36, 10}}, 1},
        {"highest quality", 160, 96, 100, {{36, 10}}, 1},
        {"one pixel row high", 64, 1, 60, {{0, 1}}, 1},
    };
    for (const EditCase& c : cases) {
        for (JpegLayout layout : {JpegLayout::kRgb, JpegLayout::kBgrx}) {
            for (bool damageKnown : {true, false}) {
                SCOPED_TRACE(std::string(c.name) + (layout == JpegLayout::kRgb ? ", RGB" : ", BGRX") +
                             (damageKnown ? ", damage told" : ", rows compared"));
                ChangesJpegEncoder encoder;
                Picture picture(c.width, c.height, 11);
                ChangesReport report;
                std::string first = Encode(encoder, picture, c.quality, {}, layout, &report);
                EXPECT_TRUE(report.whole);
                EXPECT_EQ(first, jpegtest::ReferenceJpeg(picture.rgb, c.width, c.height, c.quality));

                uint8_t shade = 200;
                for (const RowSpan& edit : c.edits) picture.Paint(c.width / 4, edit.first, c.width / 3, edit.count, shade += 13);
                if (c.edits.size() == 1 && c.edits[0].count == c.height) picture.Paint(0, 0, c.width, c.height, 9);
                FrameChanges changes = damageKnown ? Damage(c.edits) : FrameChanges{};
                std::string second = Encode(encoder, picture, c.quality, changes, layout, &report);
                EXPECT_EQ(second, jpegtest::ReferenceJpeg(picture.rgb, c.width, c.height, c.quality));
                EXPECT_EQ(report.rowsCoded, c.rowsCoded);
                EXPECT_EQ(report.rowsTotal, imagefile::McuRowCount(c.height));
                EXPECT_FALSE(report.missedChange);
            }
        }
    }
}

// Damage that says more than changed costs a fingerprint, not a coding;
// damage on every row is coded whole at once, fingerprints left unknown,
// so the rows damage names next are coded again.
TEST(ChangesJpeg, DamagedRowsWhosePixelsStayAreNotCodedAgain) {
    ChangesJpegEncoder encoder;
    Picture picture(128, 80, 2);
    const std::string reference = jpegtest::ReferenceJpeg(picture.rgb, 128, 80, 60);
    ChangesReport report;
    Encode(encoder, picture, 60, {}, JpegLayout::kRgb, &report);
    EXPECT_EQ(Encode(encoder, picture, 60, Damage({{0, 64}}), JpegLayout::kRgb, &report), reference);
    EXPECT_EQ(report.rowsCoded, 0);
    EXPECT_EQ(Encode(encoder, picture, 60, Damage({{0, 80}}), JpegLayout::kRgb, &report), reference);
    EXPECT_TRUE(report.whole);
    EXPECT_EQ(Encode(encoder, picture, 60, Damage({{0, 20}}), JpegLayout::kRgb, &report), reference);
    EXPECT_EQ(report.rowsCoded, 2);
    EXPECT_EQ(Encode(encoder, picture, 60, Damage({{0, 20}}), JpegLayout::kRgb, &report), reference);
    EXPECT_EQ(report.rowsCoded, 0);
}

TEST(ChangesJpeg, ASizeOrQualityChangeStartsOverWithAWholeEncode) {
    ChangesJpegEncoder encoder;
    ChangesReport report;
    Picture small(96, 64, 4), tall(96, 80, 4), wide(112, 64, 4);
    Encode(encoder, small, 60, {}, JpegLayout::kRgb, &report);
    struct Step {
        const Picture* picture;
        int quality;
        bool whole;
    };
    for (Step step : {Step{&small, 61, true}, Step{&tall, 61, true}, Step{&wide, 61, true}, Step{&wide, 61, false},
                      Step{&wide, 60, true}}) {
        std::string file = Encode(encoder, *step.picture, step.quality, Damage({}), JpegLayout::kRgb, &report);
        EXPECT_EQ(file, jpegtest::ReferenceJpeg(step.picture->rgb, step.picture->width, step.picture->height,
                                                step.quality));
        EXPECT_EQ(report.whole, step.whole);
    }
}

// A damage source that reports nothing: the change is missed until a
// sampled row or the periodic whole encode finds it.
TEST(ChangesJpeg, MissedDamageIsCaughtByTheRowSampleAndByTheWholeEncode) {
    ChangesJpegEncoder encoder;
    Picture picture(160, 96, 8);
    ChangesReport report;
    Encode(encoder, picture, 60, {}, JpegLayout::kRgb, &report);
    const std::string before = jpegtest::ReferenceJpeg(picture.rgb, 160, 96, 60);
    picture.Paint(10, 50, 30, 4, 90);
    const std::string after = jpegtest::ReferenceJpeg(picture.rgb, 160, 96, 60);

    // Nothing reported, nothing sampled there: the old file stands.
    FrameChanges silent = Damage({});
    silent.sampled = {{5, 1}};
    EXPECT_EQ(Encode(encoder, picture, 60, silent, JpegLayout::kRgb, &report), before);
    EXPECT_FALSE(report.missedChange);

    // A sample that falls on the changed row.
    silent.sampled = {{5, 1}, {49, 1}};
    EXPECT_EQ(Encode(encoder, picture, 60, silent, JpegLayout::kRgb, &report), after);
    EXPECT_TRUE(report.missedChange);
    EXPECT_EQ(report.rowsCoded, 1);

    // The periodic whole encode, with no sample on the change.
    picture.Paint(10, 80, 30, 4, 40);
    FrameChanges whole = Damage({});
    whole.whole = true;
    EXPECT_EQ(Encode(encoder, picture, 60, whole, JpegLayout::kRgb, &report),
              jpegtest::ReferenceJpeg(picture.rgb, 160, 96, 60));
    EXPECT_TRUE(report.whole);
}

// Through the image writer, from a 32-bit frame as a capture gives it: the
// file on disk is the reference's, and a write that fails leaves the next
// frame to be coded whole.
TEST(ChangesJpeg, TheImageWriterWritesTheSplicedFile) {
    imagetest::TempDir dir;
    const std::string path = dir / "shot.jpg";
    platform::MemoryBitmap frame = imagetest::MakeFrame(120, 70, 32, 0, 0xFF0000, 0x00FF00, 0x0000FF);
    platform::Palette palette{};
    ChangesJpegEncoder encoder;
    imagetest::RecordingHost host;
    host.quality = 80;
    auto framePicture = [&] {
        std::vector<uint8_t> rgb;
        const platform::BitmapDescription d = frame.Describe();
        for (int y = 0; y < d.bmHeight; ++y)
            for (int x = 0; x < d.bmWidth; ++x) {
                const uint8_t* p = frame.bits().data() + size_t(y) * size_t(d.bmWidthBytes) + size_t(x) * 4;
                rgb.insert(rgb.end(), {p[2], p[1], p[0]});
            }
        return jpegtest::ReferenceJpeg(rgb, d.bmWidth, d.bmHeight, 80);
    };
    auto write = [&](FrameChanges changes) {
        imagefile::ChangesJpegInput input;
        input.encoder = &encoder;
        input.changes = std::move(changes);
        EXPECT_EQ(imagefile::WriteImageFile(path, frame.Describe(), frame, palette, 0, host, &input), 1);
        return input.report;
    };
    auto onDisk = [&] {
        std::vector<uint8_t> bytes = imagetest::ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_TRUE(write({}).whole);
    EXPECT_EQ(onDisk(), framePicture());

    const size_t stride = size_t(frame.Describe().bmWidthBytes);
    std::fill_n(frame.bits().data() + 28 * stride, 8 * stride, uint8_t(0x40));
    ChangesReport report = write(Damage({{28, 8}}));
    EXPECT_EQ(report.rowsCoded, 2);
    EXPECT_EQ(onDisk(), framePicture());
    EXPECT_TRUE(host.events.empty());

    // An unwritable path: nothing kept from a file that was never published.
    const std::string nowhere = dir / "missing/shot.jpg";
    imagefile::ChangesJpegInput input;
    input.encoder = &encoder;
    input.changes = Damage({});
    EXPECT_EQ(imagefile::WriteImageFile(nowhere, frame.Describe(), frame, palette, 0, host, &input), 0);
    EXPECT_FALSE(encoder.HasFile());
}

}  // namespace
