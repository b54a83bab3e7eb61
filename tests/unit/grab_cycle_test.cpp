// Whole cycles of the control panel on a fake screen, writing real files
// into a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "dialog_fixture.h"

using namespace res;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

class GrabCycle : public DialogFixture {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvane-cycle-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        Open();
        chooser.answer = folder + "/index.html";
        Click(IDC_BROWSE);
        screen.Fill(0x336699);
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + folder + "'";
        (void)!std::system(cmd.c_str());
    }
    void Tick() {
        clock.now += 1;
        dlg->OnTimer(1);
    }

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

TEST_F(GrabCycle, ImageThatCannotBeOpenedStopsGrabbingWithTwoMessages) {
    chooser.answer = folder + "/missing/index.html";
    Click(IDC_BROWSE);
    Click(IDC_START_STOP);
    Tick();
    Tick();
    Tick();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "Unable to open file " + folder + "/missing/Quorvane.jpg for writing");
    EXPECT_EQ(boxes.shown[1].text, "Failed to write image to disk");
    EXPECT_FALSE(cycle().grabbing);
    EXPECT_FALSE(timer.running(1));
    EXPECT_EQ(dialog.Text(IDC_START_STOP), "Start &grabbing");
    EXPECT_TRUE(dialog.IsEnabled(IDC_BROWSE));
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
