// Encoding only what changed on a real X server with X DAMAGE: each file
// is byte for byte what cjpeg -quality Q -restart 1 makes of a whole
// capture of the same screen taken beside it, whatever was drawn between
// cycles, while only the rows that changed are copied and coded.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "grab/capture.h"
#include "grab/change_watch.h"
#include "imagefile/changes_jpeg.h"
#include "imagefile/changes_jpeg_file.h"
#include "imagefile/image_writer.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/image_test_support.h"
#include "tests/unit/reference_jpeg.h"
#include "tests/x11/x11_fixture.h"

namespace x11test {
namespace {

// Reports nothing drawn, ever: how a compositor that tells too little looks.
class SilentDamage : public platform::Screen {
public:
    explicit SilentDamage(platform::X11Screen& real) : real_(real) {}
    platform::WindowHandle ForegroundWindow() override { return real_.ForegroundWindow(); }
    platform::WindowHandle DesktopWindow() override { return real_.DesktopWindow(); }
    bool GetClientArea(platform::WindowHandle w, platform::ClientArea* a) override { return real_.GetClientArea(w, a); }
    std::unique_ptr<platform::Bitmap> CreateCompatibleBitmap(int w, int h) override {
        return real_.CreateCompatibleBitmap(w, h);
    }
    bool CopyToBitmap(platform::Bitmap& b, const platform::ClientArea& a) override { return real_.CopyToBitmap(b, a); }
    bool GetSystemPalette(platform::Palette& p) override { return real_.GetSystemPalette(p); }
    platform::TextSize GetTextExtent(const std::string& t) override { return real_.GetTextExtent(t); }
    void TextOut(platform::Bitmap& b, int x, int y, const std::string& t) override { real_.TextOut(b, x, y, t); }
    bool TakeChangedAreas(std::vector<platform::ClientArea>* areas) override {
        areas->clear();
        return true;
    }
    bool CopyRowsToBitmap(platform::Bitmap& b, const platform::ClientArea& a,
                          const std::vector<platform::RowSpan>& rows) override {
        return real_.CopyRowsToBitmap(b, a, rows);
    }

private:
    platform::X11Screen& real_;
};

class ChangesJpegTest : public XServerTest {
protected:
    ChangesJpegTest() {
        width = 320;
        height = 239;  // odd: the last MCU row is a partial one
    }
    void SetUp() override {
        XServerTest::SetUp();
        truth = platform::X11Screen::Open(server->display().c_str());
        ASSERT_TRUE(truth);
        inputs.grabForeground = false;
        inputs.intervalSeconds = 5;
        background = painter->Pixel(30, 90, 150);
        painter->Fill(painter->root(), 0, 0, width, height, background);
        // Detail in every block, so that each row's segment is its own.
        for (int y = 0; y < height; y += 7)
            for (int x = (y * 3) % 11; x < width; x += 13)
                painter->Fill(painter->root(), x, y, 3, 2, painter->Pixel(uint8_t(x), uint8_t(y), uint8_t(x ^ y)));
        painter->Sync();
    }

    // One cycle: the capture watching changes and the spliced file, beside
    // a whole capture of the same screen with the same stamp; false when
    // the file differs from what cjpeg makes of that whole capture.
    ::testing::AssertionResult CycleMatches(platform::Screen& source) {
        painter->Sync();
        clock.now += inputs.intervalSeconds;
        grab::CaptureInputs watching = inputs;
        watching.changes = &watch;
        grab::CapturedFrame captured, whole;
        if (grab::CaptureFrame(source, clock, watching, captured, palette) != 0)
            return ::testing::AssertionFailure() << "nothing captured";
        if (grab::CaptureFrame(*truth, clock, inputs, whole, palette) != 0)
            return ::testing::AssertionFailure() << "no whole capture";
        imagefile::ChangesJpegInput input;
        input.encoder = &encoder;
        const grab::FrameDamage& d = captured.damage;
        input.changes.known = d.known;
        input.changes.whole = d.whole;
        input.changes.damaged = d.damaged;
        input.changes.sampled = d.sampled;
        imagetest::RecordingHost host;
        host.quality = quality;
        if (imagefile::WriteImageFile(path(), captured.description, *captured.bitmap, palette, 0, host, &input) != 1)
            return ::testing::AssertionFailure() << "not written";
        watch.Published(input.report.missedChange);
        report = input.report;
        std::vector<uint8_t> file = imagetest::ReadBytes(path());
        std::string expected = jpegtest::ReferenceJpeg(RgbOf(whole), width, height, quality);
        if (std::string(file.begin(), file.end()) != expected)
            return ::testing::AssertionFailure() << "the file is not the reference's (" << report.rowsCoded << " of "
                                                 << report.rowsTotal << " rows coded)";
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult CycleMatches() { return CycleMatches(*screen); }

    std::vector<uint8_t> RgbOf(const grab::CapturedFrame& f) {
        std::vector<uint8_t> bits = ReadBits(*f.bitmap), rgb;
        for (int y = 0; y < f.description.bmHeight; ++y)
            for (int x = 0; x < f.description.bmWidth; ++x) {
                uint32_t p = PixelAt(bits, f.description, x, y);
                rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
            }
        return rgb;
    }
    std::string path() { return folder / "shot.jpg"; }

    std::unique_ptr<platform::X11Screen> truth;
    fakes::FakeClock clock;
    grab::CaptureInputs inputs;
    grab::ChangeWatch watch;
    imagefile::ChangesJpegEncoder encoder;
    imagefile::ChangesReport report;
    testfiles::TempFolder folder;
    unsigned long background = 0;
    int quality = 75;
};

TEST_F(ChangesJpegTest, DrawingBetweenCyclesCodesOnlyTheRowsDrawnOn) {
    ASSERT_TRUE(CycleMatches());
    EXPECT_TRUE(report.whole);
    struct Case {
        const char* what;
        int x, y, w, h;
        int maxRows;  // MCU rows coded at most (sampled rows may add some)
    } cases[] = {
        {"a still screen", 0, 0, 0, 0, 0},
        {"one place", 100, 100, 20, 6, 2},
        {"the first row", 10, 0, 50, 1, 2},
        {"the last, partial row", 200, 238, 60, 1, 2},
        {"two places", 5, 40, 8, 8, 3},
        {"the whole screen", 0, 0, 320, 239, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.w > 0) painter->Fill(painter->root(), c.x, c.y, c.w, c.h, painter->Pixel(250, uint8_t(c.y), 10));
        if (std::string(c.what) == "two places") painter->Fill(painter->root(), 300, 200, 4, 4, painter->Pixel(1, 2, 3));
        EXPECT_TRUE(CycleMatches());
        EXPECT_FALSE(report.whole && c.maxRows < report.rowsTotal);
        EXPECT_LE(report.rowsCoded, c.maxRows);
    }
}

TEST_F(ChangesJpegTest, TheCaptionAndStampAtEachPlace) {
    inputs.addText = true;
    inputs.captionText = "Front door";
    inputs.addDateStamp = true;
    for (int position : {0, 1, 2}) {
        SCOPED_TRACE(position);
        inputs.textPosition = position;
        ASSERT_TRUE(CycleMatches());
        EXPECT_TRUE(report.whole);  // a new place starts over
        // The stamp ticks on a still screen: its rows, and no others.
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(CycleMatches());
            EXPECT_GE(report.rowsCoded, 1);
            EXPECT_LE(report.rowsCoded, 4);
        }
        painter->Fill(painter->root(), 0, 120, 320, 10, painter->Pixel(9, 9, 9));
        EXPECT_TRUE(CycleMatches());
    }
}

TEST_F(ChangesJpegTest, AHiddenWindowThatMovesIsCoveredWhereItIsNow) {
    Window secret = painter->MapWindow(painter->root(), 40, 30, 60, 40);
    XClassHint hint{const_cast<char*>("secret"), const_cast<char*>("Secret")};
    XSetClassHint(painter->display(), secret, &hint);
    painter->Fill(secret, 0, 0, 60, 40, painter->Pixel(255, 0, 0));
    inputs.hide = grab::ParseHideRules("secret", false);
    ASSERT_TRUE(CycleMatches());
    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE(step);
        XMoveWindow(painter->display(), secret, 40 + step * 45, 30 + step * 40);
        painter->Fill(secret, 0, 0, 60, 40, painter->Pixel(255, 0, 0));
        EXPECT_TRUE(CycleMatches());
        EXPECT_LT(report.rowsCoded, report.rowsTotal);
    }
    // Nothing moves, the rules change: the cover goes although nothing
    // was drawn there, and comes back.
    inputs.hide = grab::ParseHideRules("other", false);
    EXPECT_TRUE(CycleMatches());
    inputs.hide = grab::ParseHideRules("secret", false);
    EXPECT_TRUE(CycleMatches());
    XUnmapWindow(painter->display(), secret);
    EXPECT_TRUE(CycleMatches());
}

// A damage source that reports nothing: the sampled rows find the change,
// the next frame is coded whole, and without a sample the periodic whole
// encode does.
TEST_F(ChangesJpegTest, MissedDamageIsCaughtByTheSampleAndThePeriodicWholeEncode) {
    SilentDamage silent(*screen);
    ASSERT_TRUE(CycleMatches(silent));
    painter->Fill(painter->root(), 0, 60, 320, 60, painter->Pixel(200, 200, 0));
    bool caught = false;
    for (int cycle = 0; cycle < 20 && !caught; ++cycle) {
        EXPECT_FALSE(CycleMatches(silent)) << "the file shows a change nothing reported before any sample";
        caught = report.missedChange;
    }
    ASSERT_TRUE(caught);
    EXPECT_TRUE(CycleMatches(silent));
    EXPECT_TRUE(report.whole);

    // Rows the samples do not reach soon: the whole encode a few minutes on.
    painter->Fill(painter->root(), 0, 230, 320, 5, painter->Pixel(0, 200, 200));
    clock.now += grab::kWholeFrameSeconds;
    EXPECT_TRUE(CycleMatches(silent));
    EXPECT_TRUE(report.whole);
}

TEST_F(ChangesJpegTest, AGapBetweenCyclesStartsOver) {
    ASSERT_TRUE(CycleMatches());
    EXPECT_TRUE(CycleMatches());
    EXPECT_FALSE(report.whole);
    clock.now += 3 * inputs.intervalSeconds;
    painter->Fill(painter->root(), 0, 0, 320, 239, painter->Pixel(5, 6, 7));
    EXPECT_TRUE(CycleMatches());
    EXPECT_TRUE(report.whole);
}

}  // namespace
}  // namespace x11test
