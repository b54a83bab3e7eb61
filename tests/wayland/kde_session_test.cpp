// The program's capture in a real headless KWin session: grants written
// straight into the permission store, as the KDE backend keeps them, and
// restored without its dialog; a window cast at the window's size; and an
// output cast that never sends a frame (as on KWin's virtual backend) told
// like any other failure. The panel is the real control panel logic on the
// real screen, settings file and image writer; only its window, timer and
// message boxes are fakes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "harness.h"
#include "kde_session.h"
#include "process/log.h"
#include "platform/wayland/portal_screen.h"
#include "session_panel.h"
#include "session_parts.h"
#include "settings/portal_token.h"
#include "settings/settings_store.h"
#include "wayland_session.h"

namespace {

using wl::KeepForInspection;

using wl::KdeSession;
using wl::Panel;
using wl::PanelOptions;

KdeSession* session = nullptr;

class SessionEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        platform::SetVerboseLog(true);
        session = new KdeSession;
        std::printf("KWin session up in %.1f s\n", session->startSeconds());
    }
    void TearDown() override {
        delete session;
        session = nullptr;
    }
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

void StoreToken(const std::string& folder, const std::string& token) {
    platform::FileRegistry registry(folder + "/settings.reg");
    platform::HKEY key = 0;
    uint32_t disposition = 0;
    ASSERT_EQ(registry.RegCreateKeyExA(platform::HKEY_USERS, settings::kSettingsSubKey, &key, &disposition), 0);
    ASSERT_TRUE(settings::StorePortalToken(registry, key, token));
    registry.RegCloseKey(key);
}

PanelOptions Foreground(bool on) {
    PanelOptions options;
    options.foreground = on;
    return options;
}

class KdeSessionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session->PortalReady()); }
    e2e::TempDir dir_;
};

// KWin sends a window's cast at the window's size: published as it is. The
// grant names the window as the KDE backend keeps it, by KWin's id for it.
TEST_F(KdeSessionTest, StoredWindowGrantIsRestoredAtTheWindowsSizeAndPixels) {
    std::string info = session->WindowInfo(KdeSession::kPictureTitle);
    size_t at = info.find("'uuid': <'");
    ASSERT_NE(at, std::string::npos) << info;
    std::string uuid = info.substr(at + 10, info.find('\'', at + 10) - at - 10);
    StoreToken(dir_.path(), session->GrantWindow(uuid));
    Panel panel(dir_.path());
    panel.Configure(Foreground(true));
    panel.Start();
    ASSERT_TRUE(panel.ImageWritten(30)) << ::testing::PrintToString(panel.Messages());
    int width = 0, height = 0, pictureWidth = 0, pictureHeight = 0;
    std::string image = wl::ImageRgb(panel.ImagePath(), &width, &height);
    std::string picture = wl::ImageRgb(session->PicturePath(), &pictureWidth, &pictureHeight);
    EXPECT_EQ(width, pictureWidth);
    EXPECT_EQ(height, pictureHeight);
    // The picture the X client shows, as the compositor renders it (one off
    // in a channel at most), and pixel for pixel the compositor's own frame
    // of the same grant, taken by GStreamer.
    EXPECT_LE(wl::MaxChannelError(image, picture), 1) << "not the window's picture";
    const std::string reference = dir_.path() + "/reference.png";
    ASSERT_TRUE(session->ReferencePicture(2, panel.token(), reference));
    int referenceWidth = 0, referenceHeight = 0;
    std::string frame = wl::ImageRgb(reference, &referenceWidth, &referenceHeight);
    EXPECT_EQ(referenceWidth, width);
    EXPECT_EQ(wl::DifferingRgb(frame, image), 0);
    EXPECT_TRUE(panel.Messages().empty()) << ::testing::PrintToString(panel.Messages());
    if (HasFailure()) KeepForInspection({panel.ImagePath(), reference});
}

// The output's grant restores without a dialog and the cast streams, but
// no frame ever comes, and KDE's Screenshot portal answers no at once:
// after ten seconds one message, a stop, and the status line says why.
TEST_F(KdeSessionTest, OutputCastWithoutFramesStopsWithOneMessage) {
    StoreToken(dir_.path(), session->GrantOutput());
    Panel panel(dir_.path());
    panel.Configure(Foreground(false));
    auto start = std::chrono::steady_clock::now();
    panel.Start();
    bool stopped = panel.TickUntil([&] { return !panel.Grabbing(); }, e2e::kPatience);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(stopped) << ::testing::PrintToString(panel.Messages());
    EXPECT_GE(seconds, 9.5);
    // The still picture was asked for in time: told at the first tick past
    // ten seconds, not once its answer came in after them.
    EXPECT_LT(seconds, 11.5);
    const std::string silent = platform::wayland::CastSilentMessage(10);
    EXPECT_EQ(panel.Messages(), std::vector<std::string>{silent});
    EXPECT_NE(panel.StatusText().find(silent), std::string::npos) << panel.StatusText();
    EXPECT_FALSE(e2e::FileExists(panel.ImagePath()));
}

// Keeping on after errors: no message; the status line tells it and
// grabbing goes on, to ask for a new session later.
TEST_F(KdeSessionTest, OutputCastWithoutFramesWhileKeepingOnGoesOn) {
    StoreToken(dir_.path(), session->GrantOutput());
    Panel panel(dir_.path());
    panel.Configure(Foreground(false));
    panel.SetKeepGoing(true);
    panel.Start();
    const std::string silent = platform::wayland::CastSilentMessage(10);
    bool told = panel.TickUntil([&] { return panel.StatusText().find(silent) != std::string::npos; }, e2e::kPatience);
    EXPECT_TRUE(told) << panel.StatusText();
    EXPECT_TRUE(panel.Grabbing());
    EXPECT_TRUE(panel.Messages().empty()) << ::testing::PrintToString(panel.Messages());
}

}  // namespace
