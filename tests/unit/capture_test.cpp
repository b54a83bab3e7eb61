// Capture and caption placement over the fake screen: where the caption and
// the date stamp go, and that a failed step never leaves a frame behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "grab/capture.h"
#include "tests/fakes/fake_screen.h"
#include "tests/fakes/fakes.h"

namespace {

struct PlacementCase {
    int position;
    int height;
    int lineHeight;
    int top;
};

class CaptionTopTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(CaptionTopTest, LineTopForPosition) {
    const PlacementCase& c = GetParam();
    EXPECT_EQ(grab::CaptionTop(c.position, c.height, c.lineHeight), c.top);
}

INSTANTIATE_TEST_SUITE_P(Positions, CaptionTopTest,
                         testing::Values(PlacementCase{0, 768, 16, 0},      // top
                                         PlacementCase{1, 768, 16, 752},    // ends at the bottom edge
                                         PlacementCase{2, 768, 16, 376},    // middle
                                         PlacementCase{2, 601, 13, 294},    // 300 - 6: both halves truncate
                                         PlacementCase{5, 601, 13, 294},    // unknown: middle
                                         PlacementCase{-1, 768, 16, 376},   // unknown: middle
                                         PlacementCase{1, 10, 13, -3}));    // line taller than the picture

class CaptureTest : public testing::Test {
protected:
    CaptureTest() : screen(1024, 768) {
        screen.lineHeight = 16;
        // Every pixel different, so a shifted copy shows.
        for (size_t i = 0; i < screen.pixels.size(); ++i) screen.pixels[i] = static_cast<uint8_t>(i * 7 + i / 4096);
        for (auto& p : palette) p = platform::PaletteEntry{1, 2, 3, 4};
    }

    int Capture() { return grab::CaptureFrame(screen, clock, inputs, frame, palette); }

    // The frame's pixel at (x, y) as 0x00RRGGBB.
    uint32_t FramePixel(int x, int y) const {
        const auto& bits = static_cast<const platform::MemoryBitmap&>(*frame.bitmap).bits();
        const uint8_t* p = &bits[static_cast<size_t>(y) * frame.description.bmWidthBytes + x * 4];
        return p[0] | p[1] << 8 | p[2] << 16;
    }
    uint32_t ScreenPixel(int x, int y) const {
        const uint8_t* p = &screen.pixels[(static_cast<size_t>(y) * screen.width + x) * 4];
        return p[0] | p[1] << 8 | p[2] << 16;
    }

    fakes::FakeScreen screen;
    fakes::FakeClock clock;
    grab::CaptureInputs inputs;
    grab::CapturedFrame frame;
    platform::Palette palette;
};

TEST_F(CaptureTest, PlainCopyOfForegroundWindowWithoutText) {
    screen.window = platform::ClientArea{10, 20, 641, 300};
    ASSERT_EQ(Capture(), 0);
    ASSERT_TRUE(frame.bitmap);
    EXPECT_EQ(frame.description.bmWidth, 641);
    EXPECT_EQ(frame.description.bmHeight, 300);
    EXPECT_EQ(frame.description.bmWidthBytes, 641 * 4);
    EXPECT_EQ(frame.description.bmBitsPixel, 32);
    EXPECT_TRUE(screen.drawn.empty());
    for (int y : {0, 150, 299}) {
        for (int x : {0, 320, 640}) EXPECT_EQ(FramePixel(x, y), ScreenPixel(10 + x, 20 + y)) << x << "," << y;
    }
}

TEST_F(CaptureTest, WholeScreenHasTheScreenSize) {
    inputs.grabForeground = false;
    screen.foreground = platform::kNoWindow;  // not asked for
    ASSERT_EQ(Capture(), 0);
    EXPECT_EQ(frame.description.bmWidth, 1024);
    EXPECT_EQ(frame.description.bmHeight, 768);
    EXPECT_EQ(FramePixel(1023, 767), ScreenPixel(1023, 767));
}

TEST_F(CaptureTest, CaptionAndDateStampShareOneLine) {
    inputs.grabForeground = false;
    inputs.addText = true;
    inputs.captionText = "Héllo";
    inputs.addDateStamp = true;
    struct {
        int position;
        int top;
    } cases[] = {{0, 0}, {1, 752}, {2, 376}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        screen.drawn.clear();
        inputs.textPosition = c.position;
        ASSERT_EQ(Capture(), 0);
        ASSERT_EQ(screen.drawn.size(), 2u);
        EXPECT_EQ(screen.drawn[0].text, "Héllo");
        EXPECT_EQ(screen.drawn[0].x, 0);
        EXPECT_EQ(screen.drawn[0].y, c.top);
        // 1000000000 s is Sunday 9 September 2001, 01:46:40 UTC.
        EXPECT_EQ(screen.drawn[1].text, "Sun09Sep01 01:46:40");
        EXPECT_EQ(screen.drawn[1].x, 1024 - 19 * 6);  // ends at the right edge
        EXPECT_EQ(screen.drawn[1].y, c.top);
        // The boxes land in the frame itself.
        EXPECT_EQ(FramePixel(0, c.top), 0xFFFFFFu);
        EXPECT_EQ(FramePixel(1023, c.top + 8), 0u);
        EXPECT_EQ(FramePixel(1024 - 19 * 6, c.top), 0xFFFFFFu);
        EXPECT_EQ(FramePixel(1024 - 19 * 6 - 1, c.top), ScreenPixel(1024 - 19 * 6 - 1, c.top));
    }
}

TEST_F(CaptureTest, DateStampDrawnLastCoversAWideCaption) {
    screen.window = platform::ClientArea{0, 0, 120, 40};
    inputs.addText = true;
    inputs.captionText = std::string(30, 'x');
    inputs.addDateStamp = true;
    inputs.textPosition = 0;
    ASSERT_EQ(Capture(), 0);
    ASSERT_EQ(screen.drawn.size(), 2u);
    EXPECT_EQ(screen.drawn[1].x, 120 - 19 * 6);
    EXPECT_EQ(screen.drawn[1].text.size(), 19u);
}

TEST_F(CaptureTest, OnlyTheDateStamp) {
    inputs.addDateStamp = true;
    inputs.textPosition = 1;
    screen.window = platform::ClientArea{0, 0, 200, 50};
    ASSERT_EQ(Capture(), 0);
    ASSERT_EQ(screen.drawn.size(), 1u);
    EXPECT_EQ(screen.drawn[0].x, 200 - 19 * 6);
    EXPECT_EQ(screen.drawn[0].y, 50 - 16);
}

TEST_F(CaptureTest, PaletteKeptWhenTheDisplayHasNone) {
    ASSERT_EQ(Capture(), 0);
    for (const auto& p : palette) {
        EXPECT_EQ(p.peRed, 1);
        EXPECT_EQ(p.peFlags, 4);
    }
}

TEST_F(CaptureTest, NothingCapturedLeavesNoFrame) {
    struct Case {
        const char* what;
        void (*setUp)(fakes::FakeScreen&);
    } cases[] = {
        {"no foreground window", [](fakes::FakeScreen& s) { s.foreground = platform::kNoWindow; }},
        {"no drawing context", [](fakes::FakeScreen& s) { s.windowHasContext = false; }},
        {"no bitmap", [](fakes::FakeScreen& s) { s.failBitmap = true; }},
        {"zero width", [](fakes::FakeScreen& s) { s.window.width = 0; }},
        {"zero height", [](fakes::FakeScreen& s) { s.window.height = 0; }},
        {"negative size", [](fakes::FakeScreen& s) { s.window = {0, 0, -5, -5}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakes::FakeScreen s(640, 480);
        c.setUp(s);
        grab::CapturedFrame f;
        inputs.addText = true;
        inputs.captionText = "caption";
        inputs.addDateStamp = true;
        EXPECT_EQ(grab::CaptureFrame(s, clock, inputs, f, palette), 1);
        EXPECT_FALSE(f.bitmap);
        EXPECT_EQ(f.description.bmWidth, 0);
        EXPECT_EQ(s.captures, 0);
        EXPECT_TRUE(s.drawn.empty());
    }
}

}  // namespace
