// The caption and the date stamp as drawn by the X server: a white box of
// the measured size with black ink in it, in the right rows and columns,
// and UTF-8 text drawn as characters, not as bytes.
#include <gtest/gtest.h>

#include <string>

#include "tests/x11/x11_fixture.h"

namespace x11test {
namespace {

class TextTest : public DepthTest {
protected:
    void SetUp() override {
        DepthTest::SetUp();
        if (HasFatalFailure()) return;
        Rgb c = CellColour(3, 3);
        background = painter->Pixel(c.r, c.g, c.b);
        painter->Fill(painter->root(), 0, 0, width, height, background);
        painter->Sync();
        black = BlackPixel(painter->display(), 0);
        white = WhitePixel(painter->display(), 0);
        lineHeight = screen->GetTextExtent("some text").cy;
        charWidth = screen->GetTextExtent("x").cx;
    }

    // Captures the whole screen and keeps its pixels.
    void CaptureScreen(const grab::CaptureInputs& inputs) {
        ASSERT_EQ(Capture(inputs), 0);
        bits = ReadBits(*frame.bitmap);
    }
    uint32_t At(int x, int y) const {
        uint32_t used = frame.description.bmBitsPixel == 8
                            ? 0xFF
                            : frame.description.redMask | frame.description.greenMask | frame.description.blueMask;
        return PixelAt(bits, frame.description, x, y) & used;
    }
    // Black pixels in the box; fails on any pixel that is neither black nor white.
    int InkIn(int x0, int y0, int w, int h) const {
        int ink = 0;
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                uint32_t p = At(x, y);
                if (p == black) {
                    ++ink;
                } else if (p != white) {
                    ADD_FAILURE() << "neither ink nor paper at " << x << "," << y;
                    return ink;
                }
            }
        }
        return ink;
    }
    bool AllBackground(int x0, int y0, int w, int h) const {
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                if (At(x, y) != background) return false;
            }
        }
        return true;
    }

    unsigned long background = 0, black = 0, white = 0;
    int lineHeight = 0;
    int charWidth = 0;
    std::vector<uint8_t> bits;
};

TEST_P(TextTest, FixedFontMeasuresByCharacter) {
    EXPECT_EQ(lineHeight, 13);  // misc-fixed 13: ascent 11, descent 2
    EXPECT_GT(charWidth, 0);
    EXPECT_EQ(screen->GetTextExtent("Quorvane").cx, 8 * charWidth);
    EXPECT_EQ(screen->GetTextExtent("").cx, 0);
    EXPECT_EQ(screen->GetTextExtent("é Ж").cx, 3 * charWidth);  // five bytes, three characters
}

TEST_P(TextTest, CaptionAndDateStampBoxesAtEachPosition) {
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    inputs.addText = true;
    inputs.captionText = "Quorvane";
    inputs.addDateStamp = true;
    int captionWidth = 8 * charWidth;
    int stampWidth = 19 * charWidth;  // "Sun09Sep01 01:46:40"
    for (int position : {0, 1, 2}) {
        SCOPED_TRACE(position);
        inputs.textPosition = position;
        ASSERT_NO_FATAL_FAILURE(CaptureScreen(inputs));
        int top = grab::CaptionTop(position, height, lineHeight);
        EXPECT_EQ(top, position == 0 ? 0 : position == 1 ? height - 13 : 240 - 6);
        EXPECT_GT(InkIn(0, top, captionWidth, lineHeight), 20);
        EXPECT_GT(InkIn(width - stampWidth, top, stampWidth, lineHeight), 40);
        // Nothing beside or around the two boxes.
        EXPECT_TRUE(AllBackground(captionWidth, top, width - stampWidth - captionWidth, lineHeight));
        if (top > 0) {
            EXPECT_TRUE(AllBackground(0, top - 1, width, 1));
        }
        if (top + lineHeight < height) {
            EXPECT_TRUE(AllBackground(0, top + lineHeight, width, 1));
        }
    }
}

TEST_P(TextTest, EmptyCaptionDrawsNothing) {
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    inputs.addText = true;
    inputs.textPosition = 0;
    ASSERT_NO_FATAL_FAILURE(CaptureScreen(inputs));
    EXPECT_TRUE(AllBackground(0, 0, width, height));
}

TEST_P(TextTest, Utf8CaptionDrawsItsCharacters) {
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    inputs.addText = true;
    inputs.textPosition = 0;
    inputs.captionText = "éЖe";
    ASSERT_NO_FATAL_FAILURE(CaptureScreen(inputs));
    // Three character cells in one box, each with ink; the accent makes é
    // differ from e.
    EXPECT_GT(InkIn(0, 0, 3 * charWidth, lineHeight), 0);
    EXPECT_TRUE(AllBackground(3 * charWidth, 0, charWidth, lineHeight));
    std::string cells[3];
    for (int cell = 0; cell < 3; ++cell) {
        for (int y = 0; y < lineHeight; ++y) {
            for (int x = 0; x < charWidth; ++x) cells[cell] += At(cell * charWidth + x, y) == black ? '#' : '.';
        }
        EXPECT_NE(cells[cell].find('#'), std::string::npos) << "cell " << cell;
    }
    EXPECT_NE(cells[0], cells[2]);
    EXPECT_NE(cells[1], cells[2]);
}

INSTANTIATE_TEST_SUITE_P(Xvfb, TextTest, testing::Values(8, 15, 16, 24), DepthName);

}  // namespace
}  // namespace x11test
