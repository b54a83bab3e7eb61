// The program's capture in a real headless GNOME Shell session: the GNOME
// portal's dialog answered as a person would, through the accessibility
// tree; the grant kept and restored; cancel and a shared window closed.
// The panel is the real control panel logic on the real screen, settings
// file and image writer; only its window, timer and message boxes are fakes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>

#include <sys/stat.h>

#include "gnome_session.h"
#include "harness.h"
#include "process/log.h"
#include "platform/registry/registry_file.h"
#include "platform/wayland/portal_screen.h"
#include "settings/portal_token.h"
#include "settings/settings_store.h"
#include "tests/fakes/fakes.h"
#include "session_panel.h"
#include "session_parts.h"
#include "wayland_session.h"

namespace {

using wl::KeepForInspection;

using wl::GnomeSession;
using wl::Panel;
using wl::PanelOptions;

GnomeSession* session = nullptr;

class SessionEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        platform::SetVerboseLog(true);
        session = new GnomeSession;
        std::printf("GNOME Shell session up in %.1f s\n", session->startSeconds());
    }
    void TearDown() override {
        delete session;
        session = nullptr;
    }
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

// GNOME Shell's top bar at a scale of 1, and some.
constexpr int kTopBar = 40;

// The invisible borders a compositor may leave around a window, at most.
constexpr int kMaxBorder = 16;

class GnomeSessionTest : public ::testing::Test {
protected:
    // Starts `panel` and answers the dialog; true once the first image is written.
    bool StartThroughTheDialog(Panel& panel, const std::string& item) {
        session->AnswerChooser(item, "Share");
        panel.Start();
        std::string answer;
        bool answered = session->ChooserAnswered(&answer);
        EXPECT_TRUE(answered) << answer;
        return answered && panel.ImageWritten();
    }
    static PanelOptions Foreground(bool on) {
        PanelOptions options;
        options.foreground = on;
        return options;
    }

    e2e::TempDir dir_;
};

// The frame of a window cast is the monitor's; the published image is the
// window's part of it, as the compositor's crop names it: the window's
// frame and picture inside at most a thin invisible border, pixel for pixel.
TEST_F(GnomeSessionTest, ForegroundWindowIsTheOnePickedInTheDialogAtItsOwnSize) {
    Panel panel(dir_.path());
    panel.Configure(Foreground(true));
    ASSERT_TRUE(StartThroughTheDialog(panel, "x.png")) << ::testing::PrintToString(panel.Messages());
    int width = 0, height = 0;
    std::string image = wl::ImageRgb(panel.ImagePath(), &width, &height);
    int pictureWidth = 0, pictureHeight = 0;
    std::string picture = wl::ImageRgb(session->PicturePath(), &pictureWidth, &pictureHeight);

    // The window manager's frame around the picture: a title bar above it.
    int status = 0;
    std::string extents = e2e::Run({"xprop", "-name", GnomeSession::kPictureTitle, "_NET_FRAME_EXTENTS"},
                                   session->env(), &status);
    int left = 0, right = 0, top = 0, bottom = 0;
    ASSERT_EQ(std::sscanf(extents.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &left, &right, &top,
                          &bottom), 4) << extents;
    const int frameWidth = pictureWidth + left + right, frameHeight = pictureHeight + top + bottom;
    EXPECT_TRUE(width >= frameWidth && width <= frameWidth + 2 * kMaxBorder && height >= frameHeight &&
                height <= frameHeight + 2 * kMaxBorder)
        << "image " << width << "x" << height << " for a window frame of " << frameWidth << "x" << frameHeight;
    // The picture where the frame puts it (the compositor's rendering may
    // be one off in a channel).
    bool found = false;
    for (int y = top; !found && y + pictureHeight <= height && y <= top + 2 * kMaxBorder; ++y)
        for (int x = left; !found && x + pictureWidth <= width && x <= left + 2 * kMaxBorder; ++x)
            found = wl::MaxChannelError(wl::CutRgb(image, width, x, y, pictureWidth, pictureHeight), picture) <= 1;
    EXPECT_TRUE(found) << "the window's picture is not in the image";

    // Pixel for pixel what the compositor sends for that window: a frame of
    // the same grant taken by GStreamer, the window in its corner.
    const std::string reference = dir_.path() + "/reference.png";
    ASSERT_TRUE(session->ReferencePicture(2, panel.token(), reference));
    int referenceWidth = 0, referenceHeight = 0;
    std::string frame = wl::ImageRgb(reference, &referenceWidth, &referenceHeight);
    ASSERT_TRUE(referenceWidth >= width && referenceHeight >= height);
    EXPECT_EQ(wl::DifferingRgb(wl::CutRgb(frame, referenceWidth, 0, 0, width, height), image), 0);
    if (HasFailure()) KeepForInspection({reference});
    EXPECT_TRUE(panel.Messages().empty()) << ::testing::PrintToString(panel.Messages());
    if (HasFailure()) KeepForInspection({panel.ImagePath(), session->PicturePath()});
}

// The whole screen asked for, picked in the dialog; against a frame of the
// same grant taken by GStreamer through the portal, outside the top bar.
TEST_F(GnomeSessionTest, WholeScreenEqualsAFrameTakenThroughThePortal) {
    Panel panel(dir_.path());
    panel.Configure(Foreground(false));
    panel.SetIntervalSeconds(2);
    ASSERT_TRUE(StartThroughTheDialog(panel, "")) << ::testing::PrintToString(panel.Messages());
    ASSERT_FALSE(panel.token().empty());
    const std::string reference = dir_.path() + "/reference.png";
    // Drawn in software on a slow machine, the dialog's going may still show
    // in the first frames: the two must agree once the screen has settled,
    // and a wrong picture never does.
    int differing = -1;
    for (int attempt = 0; attempt < 5; ++attempt) {
        ASSERT_TRUE(session->ReferencePicture(1, panel.token(), reference));
        // The cast's newest frame, now that the dialog has gone.
        unlink(panel.ImagePath().c_str());
        ASSERT_TRUE(panel.ImageWritten());
        int width = 0, height = 0, referenceWidth = 0, referenceHeight = 0;
        std::string image = wl::ImageRgb(panel.ImagePath(), &width, &height);
        std::string expected = wl::ImageRgb(reference, &referenceWidth, &referenceHeight);
        EXPECT_EQ(width, GnomeSession::kWidth);
        EXPECT_EQ(height, GnomeSession::kHeight);
        ASSERT_EQ(referenceWidth, width);
        ASSERT_EQ(referenceHeight, height);
        // The shell's top bar shows a clock, which may have moved on between
        // the two frames.
        differing = wl::DifferingRgb(wl::CutRgb(image, width, 0, kTopBar, width, height - kTopBar),
                                     wl::CutRgb(expected, width, 0, kTopBar, width, height - kTopBar));
        if (differing == 0) break;
    }
    EXPECT_EQ(differing, 0);
    if (HasFailure()) KeepForInspection({panel.ImagePath(), reference});
}

// The grant is stored at once; the next run restores it without a dialog,
// though the portals started anew in between.
TEST_F(GnomeSessionTest, StoredGrantSharesTheWindowAgainWithoutTheDialog) {
    std::string token;
    {
        Panel first(dir_.path());
        first.Configure(Foreground(true));
        ASSERT_TRUE(StartThroughTheDialog(first, "x.png")) << ::testing::PrintToString(first.Messages());
        token = first.token();
        ASSERT_FALSE(token.empty());
    }
    unlink((dir_.path() + "/Quorvane.bmp").c_str());
    session->StopPortals();
    Panel second(dir_.path());
    EXPECT_EQ(second.token(), token);
    second.Configure(Foreground(true));
    second.Start();
    // A dialog would hold the grant back: no image then.
    ASSERT_TRUE(second.ImageWritten(30)) << ::testing::PrintToString(second.Messages());
    int width = 0, height = 0;
    wl::ImageRgb(second.ImagePath(), &width, &height);
    EXPECT_LT(width, GnomeSession::kWidth) << "the monitor came back, not the window";
    EXPECT_TRUE(second.Messages().empty()) << ::testing::PrintToString(second.Messages());
}

TEST_F(GnomeSessionTest, CancelInTheDialogStopsGrabbingWithOneMessage) {
    Panel panel(dir_.path());
    panel.Configure(Foreground(true));
    session->AnswerChooser("", "Cancel");
    panel.Start();
    std::string answer;
    ASSERT_TRUE(session->ChooserAnswered(&answer)) << answer;
    ASSERT_TRUE(panel.TickUntil([&] { return !panel.Grabbing(); }, e2e::kPatience));
    EXPECT_EQ(panel.Messages(), std::vector<std::string>{platform::wayland::kCastCancelledMessage});
    EXPECT_FALSE(e2e::FileExists(panel.ImagePath()));
}

TEST_F(GnomeSessionTest, SharedWindowClosedIsToldOnceAndStopsGrabbing) {
    Panel panel(dir_.path());
    panel.Configure(Foreground(true));
    ASSERT_TRUE(StartThroughTheDialog(panel, "x.png")) << ::testing::PrintToString(panel.Messages());
    session->ClosePicture();
    bool stopped = panel.TickUntil([&] { return !panel.Grabbing(); }, e2e::kPatience);
    session->ShowPicture();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(panel.Messages(), std::vector<std::string>{platform::wayland::kCastEndedMessage});
}

// The program itself, started iconified on its first run: the desktop's
// question comes up, is answered, and the panel stays an icon, out of the
// published picture (a question attached to it brought it back).
TEST_F(GnomeSessionTest, MinimizedFirstRunKeepsThePanelOutOfThePicture) {
    const std::string config = dir_.path() + "/config", settingsFile = config + "/quorvane/HKEY_USERS.reg";
    mkdir(config.c_str(), 0700);
    mkdir((config + "/quorvane").c_str(), 0700);
    {
        platform::FileRegistry registry(settingsFile);
        platform::HKEY key = 0;
        uint32_t disposition = 0;
        ASSERT_EQ(registry.RegCreateKeyExA(platform::HKEY_USERS, settings::kSettingsSubKey, &key, &disposition), 0);
        settings::GrabSettings s = settings::ConstructionValues(dir_.path() + "/");
        s.pagePath = dir_.path() + "/page.html";
        s.imageFormat = settings::kFormatBmp;
        s.grabForeground = 0;
        s.addText = 0;
        s.addDateStamp = 0;
        s.rateCount = 2;
        s.rateUnit = 0;  // seconds
        fakes::FakeMessageBoxes boxes;
        settings::SaveSettings(registry, key, s, boxes);
        registry.RegFlushKey(key);
        registry.RegCloseKey(key);
    }
    e2e::Environment env = session->env();
    env.push_back("XDG_CONFIG_HOME=" + config);
    // Answered as a person would, after a few seconds.
    session->AnswerChooser("", "Share", 5);
    e2e::Process program({std::getenv("QUORVANE_PROGRAM"), "--start", "--minimized"}, env,
                         dir_.path() + "/program.log");
    std::string answer;
    ASSERT_TRUE(session->ChooserAnswered(&answer)) << answer;
    const std::string image = dir_.path() + "/Quorvane.bmp";
    ASSERT_TRUE(e2e::WaitUntil([&] { return e2e::FileExists(image); }, e2e::kPatience, 0.1))
        << e2e::ReadFile(dir_.path() + "/program.log");
    usleep(300 * 1000);  // renamed into place whole; read it now
    int firstWidth = 0, firstHeight = 0;
    std::string first = wl::ImageRgb(image, &firstWidth, &firstHeight);
    int status = 0;
    std::string id = e2e::Run({"xdotool", "search", "--class", "quorvane"}, env, &status);
    id = id.substr(0, id.find('\n'));
    ASSERT_FALSE(id.empty());
    // Past the panel's own retries to become an icon, then a fresh picture.
    usleep(4 * 1000 * 1000);
    std::string state = e2e::Run({"xprop", "-id", id, "WM_STATE"}, env, &status);
    EXPECT_NE(state.find("Iconic"), std::string::npos) << state;
    unlink(image.c_str());
    ASSERT_TRUE(e2e::WaitUntil([&] { return e2e::FileExists(image); }, e2e::kPatience, 0.1));
    usleep(300 * 1000);  // renamed into place whole; read it now
    int width = 0, height = 0;
    std::string captured = wl::ImageRgb(image, &width, &height);
    program.Stop();
    platform::FileRegistry registry(settingsFile);
    platform::HKEY key = 0;
    ASSERT_EQ(registry.RegOpenKeyExA(platform::HKEY_USERS, settings::kSettingsSubKey, &key), 0);
    const std::string token = settings::LoadPortalToken(registry, key);
    registry.RegCloseKey(key);
    const std::string reference = dir_.path() + "/reference.png";
    ASSERT_TRUE(session->ReferencePicture(1, token, reference));
    int referenceWidth = 0, referenceHeight = 0;
    std::string expected = wl::ImageRgb(reference, &referenceWidth, &referenceHeight);
    ASSERT_EQ(width, referenceWidth);
    ASSERT_EQ(height, referenceHeight);
    // The first picture, taken as the question went, and a later one.
    for (const std::string* picture : {&first, &captured}) {
        ASSERT_EQ(picture->size(), expected.size());
        EXPECT_EQ(wl::DifferingRgb(wl::CutRgb(*picture, width, 0, kTopBar, width, height - kTopBar),
                                   wl::CutRgb(expected, width, 0, kTopBar, width, height - kTopBar)),
                  0);
    }
    if (HasFailure()) {
        e2e::WriteFile(dir_.path() + "/first.rgb", first);
        KeepForInspection({image, reference, dir_.path() + "/first.rgb"});
    }
}

// Without frames (nothing links the cast) the Screenshot portal would stand
// in. Without a stored "yes" GNOME Shell asks the user first, and its
// question stays on screen whatever becomes of the request: the portal is
// not asked at all, and the cast is told like any failure, ten seconds
// after the start (a tick late at most), with one message and a stop. With
// a "yes" stored for this program, the still picture stands in.
TEST_F(GnomeSessionTest, CastWithoutPicturesUsesTheScreenshotPortalOnlyWhereItAsksNothing) {
    std::string token;
    {
        Panel first(dir_.path());
        first.Configure(Foreground(false));
        ASSERT_TRUE(StartThroughTheDialog(first, "")) << ::testing::PrintToString(first.Messages());
        token = first.token();
    }
    const e2e::Environment& env = session->env();
    auto store = [&](const char* method, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {"gdbus", "call", "--session", "-d",
                                         "org.freedesktop.impl.portal.PermissionStore", "-o",
                                         "/org/freedesktop/impl/portal/PermissionStore", "-m",
                                         std::string("org.freedesktop.impl.portal.PermissionStore.") + method};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        int status = 0;
        e2e::Run(argv, env, &status);
    };
    const struct {
        const char* what;
        bool yesStored;
    } cases[] = {{"nothing stored", false}, {"a yes stored", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unlink((dir_.path() + "/Quorvane.bmp").c_str());
        if (c.yesStored) store("Set", {"screenshot", "true", "screenshot", "{'': ['yes']}", "<byte 0>"});
        // Every call to the Screenshot portal, seen on the bus.
        const std::string calls = dir_.path() + "/screenshot-calls.log";
        e2e::Process monitor({"dbus-monitor", "--session",
                              "type='method_call',interface='org.freedesktop.portal.Screenshot'"},
                             env, calls);
        ASSERT_TRUE(e2e::WaitUntil([&] { return e2e::ReadFile(calls).find("NameAcquired") != std::string::npos; },
                                   e2e::kPatience));
        session->PauseSessionManager(true);
        Panel panel(dir_.path());
        panel.Configure(Foreground(false));
        auto start = std::chrono::steady_clock::now();
        panel.Start();
        bool done = panel.TickUntil([&] { return !panel.Grabbing() || e2e::FileExists(panel.ImagePath()); },
                                    e2e::kPatience);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        session->PauseSessionManager(false);
        ASSERT_TRUE(done);
        EXPECT_GE(seconds, 9.5);
        const bool asked = e2e::ReadFile(calls).find("member=Screenshot") != std::string::npos;
        if (c.yesStored) {
            store("Delete", {"screenshot", "screenshot"});
            EXPECT_TRUE(asked);
            EXPECT_TRUE(e2e::FileExists(panel.ImagePath())) << ::testing::PrintToString(panel.Messages());
            EXPECT_TRUE(panel.Messages().empty()) << ::testing::PrintToString(panel.Messages());
            continue;
        }
        EXPECT_FALSE(asked) << e2e::ReadFile(calls);
        // Told at the first tick past ten seconds, not after a question's timeout.
        EXPECT_LT(seconds, 11.5);
        EXPECT_EQ(panel.Messages(), std::vector<std::string>{platform::wayland::CastSilentMessage(10)});
        EXPECT_NE(panel.StatusText().find(platform::wayland::CastSilentMessage(10)), std::string::npos)
            << panel.StatusText();
        EXPECT_FALSE(e2e::FileExists(panel.ImagePath()));
    }
}

}  // namespace
