// Whole cycles of the control panel on a fake screen, writing real files
// into a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dialog_fixture.h"
#include "temp_files.h"
#include "webpage/page_writer.h"

using namespace res;

using testfiles::Exists;
using testfiles::ReadFile;

class GrabCycle : public DialogFixture {
protected:
    void SetUp() override {
        folder = temp.path();
        Open();
        chooser.answer = folder + "/index.html";
        Click(IDC_BROWSE);
        screen.Fill(0x336699);
    }
    void Tick() {
        clock.now += 1;
        dlg->OnTimer(1);
    }
    // Start, then the wait, page and image steps of the first cycle.
    void FirstCycle() {
        Click(IDC_START_STOP);
        for (int i = 0; i < 3; ++i) Tick();
    }

    testfiles::TempFolder temp;
    std::string folder;
};

TEST_F(GrabCycle, FirstCycleWritesThePageThenTheImage) {
    Pick(IDC_FORMAT, 1);
    Click(IDC_START_STOP);
    Tick();
    EXPECT_FALSE(Exists(folder + "/index.html"));
    Tick();
    std::string page = ReadFile(folder + "/index.html");
    EXPECT_NE(page.find("./Quorvane.bmp"), std::string::npos);
    EXPECT_FALSE(Exists(folder + "/Quorvane.bmp"));
    Tick();
    std::string bmp = ReadFile(folder + "/Quorvane.bmp");
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(GrabCycle, WritesTheForegroundWindowInEitherFormat) {
    for (int format : {settings::kFormatJpeg, settings::kFormatBmp}) {
        SCOPED_TRACE(format);
        Pick(IDC_FORMAT, format);
        FirstCycle();
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_TRUE(timer.running(1));
        std::string bytes = ReadFile(settings::ImageFilePath(s()));
        ASSERT_GE(bytes.size(), 54u);
        if (format == settings::kFormatBmp) {
            // The fake window is 64 x 48 at 32 bits: 24-bit rows of 192 bytes.
            EXPECT_EQ(bytes.substr(0, 2), "BM");
            EXPECT_EQ(bytes.size(), 54u + 192 * 48);
        } else {
            EXPECT_EQ(bytes.substr(0, 2), "\xff\xd8");
        }
        Click(IDC_START_STOP);
    }
}

TEST_F(GrabCycle, ImageThatCannotBeOpenedStopsGrabbingWithTwoMessages) {
    chooser.answer = folder + "/missing/index.html";
    Click(IDC_BROWSE);
    for (int format : {settings::kFormatJpeg, settings::kFormatBmp}) {
        SCOPED_TRACE(format);
        Pick(IDC_FORMAT, format);
        boxes.shown.clear();
        FirstCycle();
        std::string path = settings::ImageFilePath(s());
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[0].text, "Unable to open file " + path + " for writing");
        EXPECT_EQ(boxes.shown[1].text, "Failed to write image to disk");
        EXPECT_FALSE(cycle().grabbing);
        EXPECT_FALSE(timer.running(1));
        EXPECT_EQ(dialog.Text(IDC_START_STOP), "Start &grabbing");
        EXPECT_TRUE(dialog.IsEnabled(IDC_BROWSE));
    }
}

// A stopped program gives back what the screen keeps for the next capture,
// whether the user stops it or a failed open does; grabbing on keeps it.
TEST_F(GrabCycle, StoppingReleasesTheCaptureMemory) {
    FirstCycle();
    for (int i = 0; i < 6; ++i) Tick();
    EXPECT_EQ(screen.releases, 0);
    Click(IDC_START_STOP);
    EXPECT_EQ(screen.releases, 1);

    chooser.answer = folder + "/missing/index.html";
    Click(IDC_BROWSE);
    FirstCycle();
    EXPECT_FALSE(cycle().grabbing);
    EXPECT_EQ(screen.releases, 2);
}

TEST_F(GrabCycle, CaptureOfNoWindowIsSilent) {
    screen.foreground = platform::kNoWindow;
    Click(IDC_START_STOP);
    Tick();
    Tick();
    Tick();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(cycle().grabbing);
    EXPECT_FALSE(Exists(folder + "/Quorvane.jpg"));
}

TEST_F(GrabCycle, PageIsWrittenFromTheLiveControls) {
    Pick(IDC_IMAGE_SIZE, 1);  // Medium, while the stored size is still Actual
    Pick(IDC_RATE_UNIT, 1);
    TypeAndLeave(IDC_RATE, "2");
    TypeAndLeave(IDC_TITLE, "Cam <i>one</i>");
    ASSERT_TRUE(boxes.shown.empty());
    FirstCycle();

    webpage::PageInputs expected;
    expected.intervalSeconds = 120;
    expected.pageTitle = "Cam <i>one</i>";
    expected.imageSource = "./Quorvane.jpg";
    expected.displaySize = 1;
    expected.rateCount = 2;
    expected.unitText = "minute(s)";
    std::string written = ReadFile(folder + "/index.html");
    EXPECT_EQ(written, webpage::ComposeWebPage(expected));
    EXPECT_NE(written.find("Refresh\"content=\"30\""), std::string::npos);
    EXPECT_NE(written.find("width=\"341\" height=\"255\""), std::string::npos);
    EXPECT_NE(written.find("every 2 minute(s)."), std::string::npos);
}

TEST_F(GrabCycle, ReadOnlyPageIsLeftAndTheImageStillWritten) {
    const std::string page = folder + "/index.html";
    testfiles::WriteFile(page, "my own page");
    ASSERT_EQ(chmod(page.c_str(), 0444), 0);
    FirstCycle();
    EXPECT_EQ(ReadFile(page), "my own page");
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(cycle().grabbing);
    EXPECT_EQ(ReadFile(folder + "/Quorvane.jpg").substr(0, 2), "\xff\xd8");
}
