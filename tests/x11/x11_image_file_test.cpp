// Captures of real X servers of every depth written as BMP and JPEG files
// and read back by another program (ImageMagick), so the file formats are
// checked by a reader that is not ours: 5-6-5 masks, palettes, odd widths.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imagefile/image_writer.h"
#include "tests/unit/image_test_support.h"
#include "tests/x11/x11_fixture.h"

namespace x11test {
namespace {

constexpr const char* kConvert = "/usr/bin/convert";

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// The file as 8-bit RGB, decoded by ImageMagick.
Picture Decode(const std::string& path) {
    Picture picture;
    std::string command = std::string(kConvert) + " '" + path + "' -depth 8 ppm:- 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return picture;
    int maxValue = 0;
    if (std::fscanf(pipe, "P6 %d %d %d", &picture.width, &picture.height, &maxValue) == 3 && maxValue == 255) {
        std::fgetc(pipe);  // the one white space after the header
        picture.rgb.resize(size_t(picture.width) * size_t(picture.height) * 3);
        if (std::fread(picture.rgb.data(), 1, picture.rgb.size(), pipe) != picture.rgb.size()) picture.rgb.clear();
    }
    pclose(pipe);
    return picture;
}

class ImageFileDepthTest : public DepthTest {
protected:
    // Paints the colour grid over the whole screen and captures it.
    void CaptureGrid() {
        ColourGrid grid(*painter, painter->root(), width, height);
        cellWidth = grid.cellWidth;
        cellHeight = grid.cellHeight;
        grab::CaptureInputs inputs;
        inputs.grabForeground = false;
        ASSERT_EQ(Capture(inputs), 0);
    }

    // Every cell's centre is its painted colour, within what the depth and
    // the format lose.
    void ExpectGrid(const Picture& picture, int tolerance) {
        ASSERT_EQ(picture.width, width);
        ASSERT_EQ(picture.height, height);
        ASSERT_FALSE(picture.rgb.empty());
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) {
                int x = column * cellWidth + cellWidth / 2, y = row * cellHeight + cellHeight / 2;
                if (x >= width || y >= height) continue;
                const uint8_t* p = picture.rgb.data() + 3 * (size_t(y) * size_t(width) + size_t(x));
                Rgb want = CellColour(column, row);
                ASSERT_NEAR(p[0], want.r, tolerance) << "red of cell " << column << "," << row;
                ASSERT_NEAR(p[1], want.g, tolerance) << "green of cell " << column << "," << row;
                ASSERT_NEAR(p[2], want.b, tolerance) << "blue of cell " << column << "," << row;
            }
    }

    int Write(const std::string& path, int format) {
        return imagefile::WriteImageFile(path, frame.description, *frame.bitmap, palette, format, host);
    }

    int cellWidth = 0, cellHeight = 0;
    imagetest::TempDir dir;
    imagetest::RecordingHost host;
};

TEST_P(ImageFileDepthTest, BmpReadsBackAsPainted) {
    CaptureGrid();
    ASSERT_EQ(Write(dir.File("shot.bmp"), imagefile::kBmpFormat), 1);
    EXPECT_TRUE(host.events.empty());
    // 15 and 16 bits keep 5 bits of a channel: at most 7 off.
    ExpectGrid(Decode(dir.File("shot.bmp")), depth == 8 || depth == 24 ? 0 : 8);
}

TEST_P(ImageFileDepthTest, JpegReadsBackAsPainted) {
    CaptureGrid();
    host.quality = 90;
    ASSERT_EQ(Write(dir.File("shot.jpg"), 0), 1);
    EXPECT_TRUE(host.events.empty());
    ExpectGrid(Decode(dir.File("shot.jpg")), depth == 8 || depth == 24 ? 8 : 14);
}

INSTANTIATE_TEST_SUITE_P(Xvfb, ImageFileDepthTest, testing::Values(8, 15, 16, 24), DepthName);

}  // namespace
}  // namespace x11test
