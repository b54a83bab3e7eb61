// The program's capture in a real headless Wayland session: the portal
// grants the output, PipeWire streams it, and the cycle writes the image.
// The panel is the real control panel logic on the real screen, settings
// file and image writer; only its window, timer and message boxes are fakes.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/grab_dlg.h"
#include "grab/capture.h"
#include "harness.h"
#include "platform/registry/registry_file.h"
#include "process/session_type.h"
#include "platform/wayland/portal_screen.h"
#include "platform/wayland/sway_focus.h"
#include "platform/wayland/sway_windows.h"
#include "platform/x11/x11_screen.h"
#include "platform/x11/xvfb_server.h"
#include "res/control_ids.h"
#include "settings/portal_token.h"
#include "settings/settings_store.h"
#include "tests/fakes/fakes.h"
#include "session_panel.h"
#include "session_parts.h"
#include "wayland_session.h"

namespace {

using wl::KeepForInspection;

using platform::wayland::PortalScreen;
using wl::Panel;
using wl::PanelOptions;

wl::WaylandSession* session = nullptr;

class SessionEnvironment : public ::testing::Environment {
public:
    void SetUp() override { session = new wl::WaylandSession; }
    void TearDown() override {
        delete session;
        session = nullptr;
    }
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

std::string StoredToken(const std::string& folder) {
    platform::FileRegistry registry(folder + "/settings.reg");
    platform::HKEY key = 0;
    if (registry.RegOpenKeyExA(platform::HKEY_USERS, settings::kSettingsSubKey, &key) != 0) return {};
    std::string token = settings::LoadPortalToken(registry, key);
    registry.RegCloseKey(key);
    return token;
}

void StoreToken(const std::string& folder, const std::string& token) {
    platform::FileRegistry registry(folder + "/settings.reg");
    platform::HKEY key = 0;
    uint32_t disposition = 0;
    ASSERT_EQ(registry.RegCreateKeyExA(platform::HKEY_USERS, settings::kSettingsSubKey, &key, &disposition), 0);
    ASSERT_TRUE(settings::StorePortalToken(registry, key, token));
    registry.RegCloseKey(key);
}

class WaylandSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        session->SetChooser("pick");
        calls_ = session->ChooserCalls();
    }
    int NewChooserCalls() const { return session->ChooserCalls() - calls_; }
    // A first run in this test's folder: one grab, then Close; the image
    // is removed again and the grant it stored returned.
    std::string FirstRun() {
        Panel first(dir_.path());
        first.Configure({});
        first.Start();
        EXPECT_TRUE(first.ImageWritten());
        unlink(first.ImagePath().c_str());
        return first.token();
    }

    e2e::TempDir dir_;
    int calls_ = 0;
};

// Pixels that differ between two RGB pictures of the output, the ticker aside.
int DifferingPixels(const std::string& a, const std::string& b, const std::vector<wl::Rect>& skip = {}) {
    int differing = 0;
    for (int y = 0; y < wl::kOutputHeight; ++y) {
        for (int x = 0; x < wl::kOutputWidth; ++x) {
            if (wl::kTicker.Contains(x, y)) continue;
            bool skipped = false;
            for (const wl::Rect& r : skip) skipped = skipped || r.Contains(x, y);
            if (skipped) continue;
            size_t i = (static_cast<size_t>(y) * wl::kOutputWidth + x) * 3;
            if (a.compare(i, 3, b, i, 3) != 0) ++differing;
        }
    }
    return differing;
}

TEST_F(WaylandSessionTest, WholeScreenBmpEqualsGrimsPictureOfTheOutput) {
    ASSERT_TRUE(platform::IsWaylandSession());
    Panel panel(dir_.path());
    panel.Configure({});
    panel.Start();
    ASSERT_TRUE(panel.ImageWritten()) << "no image; messages: " << ::testing::PrintToString(panel.Messages());
    std::string reference = session->ReferenceRgb();
    int width = 0, height = 0;
    std::string captured = wl::ImageRgb(panel.ImagePath(), &width, &height);
    ASSERT_EQ(width, wl::kOutputWidth);
    ASSERT_EQ(height, wl::kOutputHeight);
    ASSERT_EQ(reference.size(), captured.size());
    EXPECT_EQ(DifferingPixels(reference, captured), 0);
    if (HasFailure()) KeepForInspection({panel.ImagePath(), session->ReferencePath()});
    EXPECT_TRUE(panel.Messages().empty());
    // The first grant asks once and is stored at once, before Close.
    EXPECT_EQ(NewChooserCalls(), 1);
    EXPECT_FALSE(panel.token().empty());
    EXPECT_EQ(StoredToken(dir_.path()), panel.token());
}

// The caption box at the left and the date stamp box at the right of the
// bottom line, drawn as the X screen draws them; the rest is the output.
// The program itself under XWayland, started with --start on settings made
// by the settings store: the whole screen as BMP, equal to grim's picture
// but for the panel (whose status line changes after each write).
TEST_F(WaylandSessionTest, ProgramGrabsTheWholeScreenAtStart) {
    const std::string config = dir_.path() + "/config";
    mkdir(config.c_str(), 0700);
    mkdir((config + "/quorvane").c_str(), 0700);
    {
        platform::FileRegistry registry(config + "/quorvane/HKEY_USERS.reg");
        platform::HKEY key = 0;
        uint32_t disposition = 0;
        ASSERT_EQ(registry.RegCreateKeyExA(platform::HKEY_USERS, settings::kSettingsSubKey, &key, &disposition), 0);
        settings::GrabSettings s = settings::ConstructionValues(dir_.path() + "/");
        s.pagePath = dir_.path() + "/page.html";
        s.imageFormat = settings::kFormatBmp;
        s.grabForeground = 0;
        s.addText = 0;
        s.addDateStamp = 0;
        fakes::FakeMessageBoxes boxes;
        settings::SaveSettings(registry, key, s, boxes);
        registry.RegFlushKey(key);
        registry.RegCloseKey(key);
        ASSERT_TRUE(boxes.shown.empty());
    }
    e2e::Environment env = session->env();
    env.push_back("XDG_CONFIG_HOME=" + config);
    e2e::Process program({std::getenv("QUORVANE_PROGRAM"), "--start"}, env, dir_.path() + "/program.log");
    const std::string image = dir_.path() + "/Quorvane.bmp";
    bool written = e2e::WaitUntil([&] { return e2e::FileExists(image); }, e2e::kPatience, 0.1);
    std::string log = e2e::ReadFile(dir_.path() + "/program.log");
    ASSERT_TRUE(written) << log;
    // The image is renamed into place whole; the panel's place is X's.
    int status = 0;
    std::string id = e2e::Run({"xdotool", "search", "--onlyvisible", "--class", "quorvane"}, env, &status);
    std::string geometry = e2e::Run({"xdotool", "getwindowgeometry", "--shell", id.substr(0, id.find('\n'))}, env, &status);
    wl::Rect panel{0, 0, 0, 0};
    std::sscanf(geometry.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &panel.x, &panel.y, &panel.width,
                &panel.height);
    ASSERT_GT(panel.width, 0) << geometry;
    // Most of the output is left to compare.
    ASSERT_LT(panel.width * panel.height, wl::kOutputWidth * wl::kOutputHeight / 2) << geometry;
    std::string reference = session->ReferenceRgb();
    int width = 0, height = 0;
    std::string captured = wl::ImageRgb(image, &width, &height);
    ASSERT_EQ(width, wl::kOutputWidth);
    ASSERT_EQ(height, wl::kOutputHeight);
    ASSERT_EQ(reference.size(), captured.size());
    EXPECT_EQ(DifferingPixels(reference, captured, {panel}), 0);
    EXPECT_EQ(NewChooserCalls(), 1);
    EXPECT_NE(log.find("screen cast started"), std::string::npos) << log;
    program.Stop();
    // The grant went into the program's settings file at once.
    platform::FileRegistry registry(config + "/quorvane/HKEY_USERS.reg");
    platform::HKEY key = 0;
    ASSERT_EQ(registry.RegOpenKeyExA(platform::HKEY_USERS, settings::kSettingsSubKey, &key), 0);
    EXPECT_FALSE(settings::LoadPortalToken(registry, key).empty());
    registry.RegCloseKey(key);
    if (HasFailure()) KeepForInspection({image, session->ReferencePath()});
}

TEST_F(WaylandSessionTest, StampsStandWhereTheyDoOnX11) {
    std::unique_ptr<platform::X11Screen> x11 = platform::X11Screen::Open();
    ASSERT_TRUE(x11);
    const std::string caption = "Hello Wayland";
    const int h = x11->GetTextExtent("some text").cy;
    const int captionWidth = x11->GetTextExtent(caption).cx;
    const int stampWidth = x11->GetTextExtent("Fri05Jan01 09:04:05").cx;
    const int top = grab::CaptionTop(1, wl::kOutputHeight, h);
    ASSERT_EQ(top, wl::kOutputHeight - h);
    const wl::Rect captionBox{0, top, captionWidth, h};
    const wl::Rect stampBox{wl::kOutputWidth - stampWidth, top, stampWidth, h};

    Panel panel(dir_.path());
    PanelOptions options;
    options.addText = true;
    options.caption = caption;
    options.addDateStamp = true;
    options.textPosition = 1;
    panel.Configure(options);
    panel.Start();
    ASSERT_TRUE(panel.ImageWritten());
    std::string reference = session->ReferenceRgb();
    int width = 0, height = 0;
    std::string captured = wl::ImageRgb(panel.ImagePath(), &width, &height);
    ASSERT_EQ(reference.size(), captured.size());
    EXPECT_EQ(DifferingPixels(reference, captured, {captionBox, stampBox}), 0);

    // The caption's pixels are those the X11 path stamps on an X server of
    // its own with the same fonts.
    auto server = platform::XvfbServer::Start(640, 480, 24);
    ASSERT_TRUE(server);
    auto onX = platform::X11Screen::Open(server->display().c_str());
    ASSERT_TRUE(onX);
    onX->RefuseBlackRoot(false);
    fakes::FakeClock clock;
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    inputs.addText = true;
    inputs.captionText = caption;
    inputs.textPosition = 0;
    grab::CapturedFrame frame;
    platform::Palette palette{};
    ASSERT_EQ(grab::CaptureFrame(*onX, clock, inputs, frame, palette), 0);
    platform::BitmapDescription d = frame.description;
    ASSERT_EQ(d.bmBitsPixel, 32);
    std::vector<uint8_t> bits(static_cast<size_t>(d.bmWidthBytes) * d.bmHeight);
    frame.bitmap->GetBitmapBits(bits.data(), bits.size());
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < captionWidth; ++x) {
            const uint8_t* want = &bits[static_cast<size_t>(y) * d.bmWidthBytes + x * 4];
            const char* got = &captured[(static_cast<size_t>(top + y) * wl::kOutputWidth + x) * 3];
            wrong += uint8_t(got[0]) != want[2] || uint8_t(got[1]) != want[1] || uint8_t(got[2]) != want[0];
        }
    }
    EXPECT_EQ(wrong, 0);
    // The date stamp: black text on white, ending at the right edge.
    int white = 0, black = 0, other = 0;
    for (int y = stampBox.y; y < stampBox.y + h; ++y) {
        for (int x = stampBox.x; x < wl::kOutputWidth; ++x) {
            if (wl::kTicker.Contains(x, y)) continue;
            const char* p = &captured[(static_cast<size_t>(y) * wl::kOutputWidth + x) * 3];
            bool isWhite = uint8_t(p[0]) == 255 && uint8_t(p[1]) == 255 && uint8_t(p[2]) == 255;
            bool isBlack = p[0] == 0 && p[1] == 0 && p[2] == 0;
            white += isWhite;
            black += isBlack;
            other += !isWhite && !isBlack;
        }
    }
    EXPECT_EQ(other, 0);
    EXPECT_GT(white, black);
    EXPECT_GT(black, 0);
    if (HasFailure()) KeepForInspection({panel.ImagePath(), session->ReferencePath()});
}

// The X screen alone sees XWayland's own root, which is black: it refuses
// to call that a picture and names what is missing.
TEST_F(WaylandSessionTest, X11CaptureOfXWaylandsRootIsRefused) {
    std::unique_ptr<platform::X11Screen> x11 = platform::X11Screen::Open();
    ASSERT_TRUE(x11);
    EXPECT_TRUE(x11->RefusesBlackRoot());
    fakes::FakeClock clock;
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    grab::CapturedFrame frame;
    platform::Palette palette{};
    EXPECT_EQ(grab::CaptureFrame(*x11, clock, inputs, frame, palette), 1);
    EXPECT_FALSE(frame.bitmap);
    EXPECT_EQ(x11->TakeGrabEvents().failure, platform::kNoScreenCastPortalMessage);
}

using wl::ProbeWindow;

// wlroots shares outputs only: "foreground window" cuts the active window
// out of the output (an X window, or a native one that sway names), and
// takes the whole output when nothing has the focus.
TEST_F(WaylandSessionTest, ForegroundGrabCutsTheActiveXWindowFromTheOutput) {
    ProbeWindow probe;
    ASSERT_TRUE(session->WaitForWindow("QvProbe"));
    struct Case {
        const char* command;  // for sway
        wl::Rect expected;    // a width of 0: any size above the picture's own
    } cases[] = {
        {"[class=\"^QvProbe\"] focus", wl::kProbe},
        {"[title=\"^Wayland Image\"] focus", {600, 300, 0, 0}},
        {"workspace 2", {0, 0, wl::kOutputWidth, wl::kOutputHeight}},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.command);
        session->Sway(c.command);
        e2e::TempDir dir;
        Panel panel(dir.path());
        PanelOptions options;
        options.foreground = true;
        panel.Configure(options);
        panel.Start();
        ASSERT_TRUE(panel.ImageWritten()) << ::testing::PrintToString(panel.Messages());
        std::string reference = session->ReferenceRgb();
        int width = 0, height = 0;
        std::string captured = wl::ImageRgb(panel.ImagePath(), &width, &height);
        if (c.expected.width == 0) {
            // The Wayland client draws its own frame around its 240x180
            // picture: more than the picture, far less than the output.
            EXPECT_GT(width, 240);
            EXPECT_GT(height, 180);
            EXPECT_LT(width, wl::kOutputWidth / 2);
            EXPECT_LT(height, wl::kOutputHeight / 2);
            c.expected.width = width;
            c.expected.height = height;
        }
        ASSERT_EQ(width, c.expected.width);
        ASSERT_EQ(height, c.expected.height);
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int ox = c.expected.x + x, oy = c.expected.y + y;
                if (wl::kTicker.Contains(ox, oy)) continue;
                size_t at = (static_cast<size_t>(y) * width + x) * 3;
                size_t from = (static_cast<size_t>(oy) * wl::kOutputWidth + ox) * 3;
                wrong += captured.compare(at, 3, reference, from, 3) != 0;
            }
        }
        EXPECT_EQ(wrong, 0);
        if (HasFailure()) KeepForInspection({panel.ImagePath(), session->ReferencePath()});
    }
    session->Sway("workspace 1");
}

// Hidden windows through sway's tree: the XWayland picture by its X class,
// the native one by its title; each one's whole area is the paused colour,
// every other pixel is grim's.
TEST_F(WaylandSessionTest, HiddenNativeAndXWaylandWindowsAreCovered) {
    std::string tree;
    ASSERT_TRUE(platform::wayland::ReadSwayTree(std::getenv("SWAYSOCK"), &tree));
    std::vector<platform::WindowRecord> windows;
    ASSERT_TRUE(platform::wayland::WindowsInTree(tree, &windows));
    std::vector<wl::Rect> hidden;
    for (const platform::WindowRecord& w : windows) {
        if (w.windowClass.rfind("Display", 0) == 0 || w.title.rfind("Wayland Image", 0) == 0)
            hidden.push_back({w.area.x, w.area.y, w.area.width, w.area.height});
    }
    ASSERT_EQ(hidden.size(), 2u) << tree;
    // Where sway's rules put them.
    EXPECT_EQ(hidden[0].x + hidden[1].x, 100 + 600);

    Panel panel(dir_.path());
    panel.Configure({});
    panel.SetPrivacy(settings::PrivacySettings{0, "class:display*; title:wayland image*", 0});
    panel.Start();
    ASSERT_TRUE(panel.ImageWritten()) << ::testing::PrintToString(panel.Messages());
    std::string reference = session->ReferenceRgb();
    int width = 0, height = 0;
    std::string captured = wl::ImageRgb(panel.ImagePath(), &width, &height);
    ASSERT_EQ(width, wl::kOutputWidth);
    ASSERT_EQ(height, wl::kOutputHeight);
    int wrong = 0, covered = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (wl::kTicker.Contains(x, y)) continue;
            size_t at = (static_cast<size_t>(y) * width + x) * 3;
            bool inside = false;
            for (const wl::Rect& r : hidden) inside = inside || r.Contains(x, y);
            if (inside) {
                ++covered;
                wrong += captured.compare(at, 3, std::string("\x1c\x24\x30", 3)) != 0;
            } else {
                wrong += captured.compare(at, 3, reference, at, 3) != 0;
            }
        }
    }
    EXPECT_GT(covered, 10000);
    EXPECT_EQ(wrong, 0);
    if (HasFailure()) KeepForInspection({panel.ImagePath(), session->ReferencePath()});
}

// Some portals send a new cast's first frame only once the screen changes:
// after ten seconds without a frame the Screenshot portal gives the picture.
TEST_F(WaylandSessionTest, CastWithoutFramesFallsBackToTheScreenshotPortal) {
    session->PauseSessionManager(true);
    Panel panel(dir_.path());
    panel.Configure({});
    auto start = std::chrono::steady_clock::now();
    panel.Start();
    bool written = panel.ImageWritten(30);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string reference = session->ReferenceRgb();
    session->PauseSessionManager(false);
    ASSERT_TRUE(written) << ::testing::PrintToString(panel.Messages());
    EXPECT_GE(seconds, 9.5) << "a frame came through the cast";
    int width = 0, height = 0;
    std::string captured = wl::ImageRgb(panel.ImagePath(), &width, &height);
    ASSERT_EQ(reference.size(), captured.size());
    EXPECT_EQ(DifferingPixels(reference, captured), 0);
    EXPECT_TRUE(panel.Messages().empty());
}

TEST_F(WaylandSessionTest, StoredGrantSkipsTheQuestionAfterARestart) {
    std::string token = FirstRun();
    ASSERT_EQ(NewChooserCalls(), 1);
    ASSERT_EQ(StoredToken(dir_.path()), token);
    // The portals start afresh too, as at the next login.
    session->StopPortals();
    session->StartPortals();

    Panel second(dir_.path());
    EXPECT_EQ(second.token(), token);
    second.Configure({});
    second.Start();
    ASSERT_TRUE(second.ImageWritten()) << ::testing::PrintToString(second.Messages());
    EXPECT_EQ(NewChooserCalls(), 1) << "the restored grant asked again";
    EXPECT_TRUE(second.Messages().empty());
    EXPECT_FALSE(StoredToken(dir_.path()).empty());
}

// Taking the permission back as the README says: the desktop forgets the
// grant, and the next Start asks again although the settings still hold it.
TEST_F(WaylandSessionTest, GrantTakenBackInThePermissionStoreAsksAgain) {
    std::string token = FirstRun();
    ASSERT_FALSE(token.empty());
    int status = 0;
    e2e::Run({"gdbus", "call", "--session", "--dest", "org.freedesktop.impl.portal.PermissionStore",
              "--object-path", "/org/freedesktop/impl/portal/PermissionStore", "--method",
              "org.freedesktop.impl.portal.PermissionStore.Delete", "screencast", token},
             session->env(), &status);
    ASSERT_EQ(status, 0);
    int before = session->ChooserCalls();
    Panel second(dir_.path());
    second.Configure({});
    second.Start();
    ASSERT_TRUE(second.ImageWritten()) << ::testing::PrintToString(second.Messages());
    EXPECT_EQ(session->ChooserCalls() - before, 1);
}

TEST_F(WaylandSessionTest, DamagedOrUnknownGrantAsksOnceAndStoresTheNewOne) {
    for (const char* stored : {"not a token at all", "2f1e4c9a-7b3d-4e5f-9a8b-1c2d3e4f5a6b"}) {
        SCOPED_TRACE(stored);
        e2e::TempDir dir;
        StoreToken(dir.path(), stored);
        int before = session->ChooserCalls();
        Panel panel(dir.path());
        ASSERT_EQ(panel.token(), stored);
        panel.Configure({});
        panel.Start();
        ASSERT_TRUE(panel.ImageWritten()) << ::testing::PrintToString(panel.Messages());
        EXPECT_EQ(session->ChooserCalls() - before, 1);
        EXPECT_TRUE(panel.Messages().empty());
        std::string renewed = StoredToken(dir.path());
        EXPECT_FALSE(renewed.empty());
        EXPECT_NE(renewed, stored);
    }
}

TEST_F(WaylandSessionTest, NoPortalTellsWhatToInstallAndWritesNoImage) {
    session->StopPortals();
    Panel panel(dir_.path());
    panel.Configure({});
    panel.Start();
    bool stopped = panel.TickUntil([&] { return !panel.Grabbing(); }, 10);
    // Some more ticks: nothing is written after the message either.
    panel.TickUntil([] { return false; }, 1);
    session->StartPortals();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(panel.Messages(), std::vector<std::string>{platform::kNoScreenCastPortalMessage});
    EXPECT_FALSE(e2e::FileExists(panel.ImagePath()));
    EXPECT_EQ(NewChooserCalls(), 0);
}

TEST_F(WaylandSessionTest, CancelledQuestionStopsGrabbingAndTheNextStartAsksAgain) {
    session->SetChooser("cancel");
    Panel panel(dir_.path());
    panel.Configure({});
    panel.Start();
    ASSERT_TRUE(panel.TickUntil([&] { return !panel.Grabbing(); }, 10));
    EXPECT_EQ(NewChooserCalls(), 1);
    // The wlroots backend answers a chooser that gives no output as a cancel.
    EXPECT_EQ(panel.Messages(), std::vector<std::string>{platform::wayland::kCastCancelledMessage});
    EXPECT_FALSE(e2e::FileExists(panel.ImagePath()));
    EXPECT_EQ(StoredToken(dir_.path()), "");

    // The next Start asks again.
    session->SetChooser("pick");
    panel.Start();
    ASSERT_TRUE(panel.ImageWritten());
    EXPECT_EQ(NewChooserCalls(), 2);
    EXPECT_EQ(panel.Messages().size(), 1u);
    EXPECT_FALSE(StoredToken(dir_.path()).empty());
}

TEST_F(WaylandSessionTest, StreamEndedMidGrabIsToldOnceAndStartWorksAgain) {
    Panel panel(dir_.path());
    panel.Configure({});
    panel.Start();
    ASSERT_TRUE(panel.ImageWritten());
    session->StopCastBackend();
    bool stopped = panel.TickUntil([&] { return !panel.Grabbing(); }, 15);
    panel.TickUntil([] { return false; }, 1);
    session->StopPortals();
    session->StartPortals();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(panel.Messages(), std::vector<std::string>{platform::wayland::kCastEndedMessage});

    unlink(panel.ImagePath().c_str());
    panel.Start();
    ASSERT_TRUE(panel.ImageWritten()) << ::testing::PrintToString(panel.Messages());
    EXPECT_EQ(panel.Messages().size(), 1u);
}

}  // namespace
