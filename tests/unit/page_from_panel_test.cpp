// The page as the control panel writes it in a grab cycle: from the live
// controls, and quietly left alone when it is read-only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "dialog_fixture.h"
#include "webpage/page_writer.h"

using namespace res;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PageFromPanel : public DialogFixture {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvane-panel-page-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        page = folder + "/index.html";
        Open();
        chooser.answer = page;
        Click(IDC_BROWSE);
        screen.Fill(0x204060);
    }
    void TearDown() override {
        chmod(page.c_str(), 0644);
        std::string cmd = "rm -rf '" + folder + "'";
        (void)!std::system(cmd.c_str());
    }
    // Start, then the wait, page and image steps of the first cycle.
    void FirstCycle() {
        Click(IDC_START_STOP);
        for (int i = 0; i < 3; ++i) {
            clock.now += 1;
            dlg->OnTimer(1);
        }
    }

    std::string folder, page;
};

TEST_F(PageFromPanel, WrittenFromTheLiveControls) {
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
    std::string written = ReadFile(page);
    EXPECT_EQ(written, webpage::ComposeWebPage(expected));
    EXPECT_NE(written.find("Refresh\"content=\"30\""), std::string::npos);
    EXPECT_NE(written.find("width=\"341\" height=\"255\""), std::string::npos);
    EXPECT_NE(written.find("every 2 minute(s)."), std::string::npos);
}

TEST_F(PageFromPanel, ReadOnlyPageIsLeftAndTheImageStillWritten) {
    std::ofstream(page) << "my own page";
    ASSERT_EQ(chmod(page.c_str(), 0444), 0);
    FirstCycle();
    EXPECT_EQ(ReadFile(page), "my own page");
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(cycle().grabbing);
    EXPECT_EQ(ReadFile(folder + "/Quorvane.jpg").substr(0, 2), "\xff\xd8");
}

}  // namespace
