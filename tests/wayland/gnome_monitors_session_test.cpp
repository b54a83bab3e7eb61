// GNOME Shell with two virtual monitors (1280x720, and 1024x768 at 1280,0),
// the second picked in the dialog by its place in the list (both are named
// "MetaVendor"): the program tells the monitor's size and place, its picture
// equals a frame of the same grant, a region in desktop pixels is cut from
// it at the monitor's place, and a monitor by name is never guessed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "gnome_session.h"
#include "wayland_session.h"
#include "harness.h"
#include "session_panel.h"
#include "session_parts.h"

namespace {

using wl::GnomeSession;
using wl::KeepForInspection;
using wl::Panel;
using wl::PanelOptions;

GnomeSession* session = nullptr;

class SessionEnvironment : public ::testing::Environment {
public:
    void SetUp() override { session = new GnomeSession(true); }
    void TearDown() override {
        delete session;
        session = nullptr;
    }
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

bool Showed(const Panel& panel, const std::string& text) {
    const auto& lines = panel.StatusLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST(GnomeTwoMonitors, TheSecondMonitorAndARegionOfItEqualAFrameOfTheGrant) {
    e2e::TempDir dir;
    std::string token;
    {
        Panel panel(dir.path());
        panel.Configure({});
        panel.SetIntervalSeconds(2);
        session->AnswerChooser("#1", "Share");
        panel.Start();
        std::string answer;
        ASSERT_TRUE(session->ChooserAnswered(&answer)) << answer;
        ASSERT_TRUE(panel.ImageWritten()) << ::testing::PrintToString(panel.Messages());
        EXPECT_TRUE(Showed(panel, "The desktop shares a monitor of 1024x768 at 1280,0"))
            << ::testing::PrintToString(panel.StatusLines());
        token = panel.token();
        ASSERT_FALSE(token.empty());
        const std::string reference = dir.path() + "/reference.png";
        ASSERT_TRUE(session->ReferencePicture(1, token, reference));
        unlink(panel.ImagePath().c_str());
        ASSERT_TRUE(panel.ImageWritten());
        int width = 0, height = 0, rw = 0, rh = 0;
        std::string image = wl::ImageRgb(panel.ImagePath(), &width, &height);
        std::string expected = wl::ImageRgb(reference, &rw, &rh);
        ASSERT_EQ(width, GnomeSession::kSecondWidth);
        ASSERT_EQ(height, GnomeSession::kSecondHeight);
        ASSERT_EQ(rw, width);
        ASSERT_EQ(rh, height);
        // No top bar on the second monitor: every pixel.
        EXPECT_EQ(wl::DifferingRgb(image, expected), 0);
        if (HasFailure()) KeepForInspection({panel.ImagePath(), reference});
    }
    // The stored grant shares the same monitor again, without the dialog.
    Panel panel(dir.path());
    PanelOptions options;
    options.screenArea = "region:1380,100,300,200";  // the picture, in desktop pixels
    panel.Configure(options);
    unlink(panel.ImagePath().c_str());
    panel.Start();
    ASSERT_TRUE(panel.ImageWritten()) << ::testing::PrintToString(panel.Messages());
    const std::string reference = dir.path() + "/reference2.png";
    ASSERT_TRUE(session->ReferencePicture(1, panel.token(), reference));
    int width = 0, height = 0, rw = 0, rh = 0;
    std::string image = wl::ImageRgb(panel.ImagePath(), &width, &height);
    std::string expected = wl::ImageRgb(reference, &rw, &rh);
    ASSERT_EQ(width, 300);
    ASSERT_EQ(height, 200);
    ASSERT_EQ(rw, GnomeSession::kSecondWidth);
    EXPECT_EQ(wl::DifferingRgb(image, wl::CutRgb(expected, rw, 100, 100, 300, 200)), 0);
    if (HasFailure()) KeepForInspection({panel.ImagePath(), reference});
}

TEST(GnomeTwoMonitors, AMonitorByNameIsNotGuessedWhereTheDesktopNamesNone) {
    e2e::TempDir dir;
    Panel panel(dir.path());
    PanelOptions options;
    options.screenArea = "monitor:Meta-1";
    panel.Configure(options);
    session->AnswerChooser("#1", "Share");
    panel.Start();
    std::string answer;
    ASSERT_TRUE(session->ChooserAnswered(&answer)) << answer;
    ASSERT_TRUE(panel.ImageWritten()) << ::testing::PrintToString(panel.Messages());
    EXPECT_EQ(panel.PausedWords(), "This desktop does not tell which monitor is shared");
}

}  // namespace
