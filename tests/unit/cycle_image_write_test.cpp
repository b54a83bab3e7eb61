// The image writers inside the grab cycle: a control panel on fakes whose
// capture step writes real files, so the writer's messages and the
// scheduler's come out together, in order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialog_fixture.h"
#include "image_test_support.h"

namespace {

using namespace res;

class CycleImageWrite : public DialogFixture {
public:
    void StartIn(const std::string& folder, int format) {
        Open();
        Pick(IDC_FORMAT, format);
        s().outputDir = folder + "/";
        s().pagePath = folder + "/page.html";
        Click(IDC_START_STOP);
    }
    // Wait (begins the cycle), page, capture and write.
    void RunOneCycle() {
        for (int i = 0; i < 3; ++i) dlg->OnTimer(1);
    }
    std::vector<std::string> Shown() const {
        std::vector<std::string> texts;
        for (const auto& m : boxes.shown) texts.push_back(m.text);
        return texts;
    }

    imagetest::TempDir dir;
};

TEST_F(CycleImageWrite, WritesTheForegroundWindowAtTheSliderQuality) {
    for (int format : {settings::kFormatJpeg, settings::kFormatBmp}) {
        StartIn(dir.path(), format);
        dialog.UserSetPosition(IDC_QUALITY, 100);
        RunOneCycle();
        EXPECT_TRUE(Shown().empty());
        EXPECT_TRUE(timer.running(1));
        std::string path = settings::ImageFilePath(s());
        std::vector<uint8_t> bytes = imagetest::ReadBytes(path);
        ASSERT_GE(bytes.size(), 54u) << path;
        if (format == settings::kFormatBmp) {
            // The fake window is 64 x 48 at 32 bits: 24-bit rows of 192 bytes.
            EXPECT_EQ(bytes[0], 'B');
            EXPECT_EQ(bytes.size(), 54u + 192 * 48);
        } else {
            EXPECT_EQ(bytes[0], 0xFF);
            EXPECT_EQ(bytes[1], 0xD8);
        }
        Click(IDC_START_STOP);
    }
}

TEST_F(CycleImageWrite, UnopenableFileGivesTwoMessagesAndStopsGrabbing) {
    for (int format : {settings::kFormatJpeg, settings::kFormatBmp}) {
        boxes.shown.clear();
        StartIn(dir.File("missing"), format);
        RunOneCycle();
        std::string path = settings::ImageFilePath(s());
        EXPECT_EQ(Shown(), (std::vector<std::string>{"Unable to open file " + path + " for writing",
                                                     "Failed to write image to disk"}));
        EXPECT_FALSE(timer.running(1));
        EXPECT_EQ(dialog.Text(IDC_START_STOP), "Start &grabbing");
    }
}

}  // namespace
