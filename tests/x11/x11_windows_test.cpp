// Which window is in the foreground, with and without a window manager,
// and windows that vanish or hide around a capture: "not captured", and
// the process goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/x11/x11_fixture.h"

namespace x11test {
namespace {

using platform::ClientArea;
using platform::kNoWindow;

grab::CaptureInputs Foreground() { return grab::CaptureInputs{}; }

grab::CaptureInputs WholeScreen() {
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    return inputs;
}

TEST_F(XServerTest, WithoutWindowManagerTheFocusDecides) {
    Window top = painter->MapWindow(painter->root(), 10, 10, 50, 40);
    Window child = painter->MapWindow(top, 5, 5, 10, 10);
    struct Case {
        const char* what;
        Window focus;
        platform::WindowHandle expected;
    } cases[] = {
        {"None", None, kNoWindow},
        {"PointerRoot", PointerRoot, kNoWindow},
        {"the top-level window", top, top},
        {"a child window: its top-level", child, top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XSetInputFocus(painter->display(), c.focus, RevertToNone, CurrentTime);
        painter->Sync();
        EXPECT_EQ(screen->ForegroundWindow(), c.expected);
    }
    XSetInputFocus(painter->display(), None, RevertToNone, CurrentTime);
    painter->Sync();
    EXPECT_EQ(Capture(Foreground()), 1);
    EXPECT_FALSE(frame.bitmap);
}

TEST_F(XServerTest, ActiveWindowPropertyOverridesTheFocus) {
    Window a = painter->MapWindow(painter->root(), 10, 10, 50, 40);
    Window b = painter->MapWindow(painter->root(), 100, 10, 50, 40);
    XSetInputFocus(painter->display(), b, RevertToNone, CurrentTime);
    painter->SetActiveWindow(a);
    EXPECT_EQ(screen->ForegroundWindow(), a);
    // A window manager that says nothing is active means it.
    painter->SetActiveWindow(None);
    EXPECT_EQ(screen->ForegroundWindow(), kNoWindow);
    EXPECT_EQ(Capture(Foreground()), 1);
}

TEST_F(XServerTest, ClientAreaInRootCoordinates) {
    Window top = painter->MapWindow(painter->root(), 30, 40, 200, 100);
    Window inner = painter->MapWindow(top, 7, 9, 20, 10);
    ClientArea area;
    ASSERT_TRUE(screen->GetClientArea(inner, &area));
    EXPECT_EQ(area.x, 37);
    EXPECT_EQ(area.y, 49);
    EXPECT_EQ(area.width, 20);
    EXPECT_EQ(area.height, 10);
    ASSERT_TRUE(screen->GetClientArea(screen->DesktopWindow(), &area));
    EXPECT_EQ(area.x, 0);
    EXPECT_EQ(area.y, 0);
    EXPECT_EQ(area.width, width);
    EXPECT_EQ(area.height, height);
}

TEST_F(XServerTest, VanishedAndHiddenWindowsAreNotCaptured) {
    Window hidden = painter->MapWindow(painter->root(), 10, 10, 50, 40);
    XUnmapWindow(painter->display(), hidden);
    Window parent = painter->MapWindow(painter->root(), 100, 10, 50, 40);
    Window inHiddenParent = painter->MapWindow(parent, 0, 0, 10, 10);
    XUnmapWindow(painter->display(), parent);
    Window gone = painter->MapWindow(painter->root(), 200, 10, 50, 40);
    XDestroyWindow(painter->display(), gone);
    painter->Sync();

    struct Case {
        const char* what;
        Window window;
    } cases[] = {
        {"unmapped", hidden},
        {"in an unmapped parent", inHiddenParent},
        {"destroyed", gone},
        {"never existed", 0x3FFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        painter->SetActiveWindow(c.window);
        EXPECT_EQ(screen->ForegroundWindow(), kNoWindow);
        ClientArea area;
        EXPECT_FALSE(screen->GetClientArea(c.window, &area));
        EXPECT_EQ(Capture(Foreground()), 1);
        EXPECT_FALSE(frame.bitmap);
    }
    // The connection is still good.
    EXPECT_EQ(Capture(WholeScreen()), 0);
}

TEST_F(XServerTest, WindowDestroyedBetweenTheSteps) {
    Window window = painter->MapWindow(painter->root(), 10, 10, 50, 40);
    painter->SetActiveWindow(window);
    platform::WindowHandle found = screen->ForegroundWindow();
    ASSERT_EQ(found, window);
    XDestroyWindow(painter->display(), window);
    painter->Sync();
    ClientArea area;
    EXPECT_FALSE(screen->GetClientArea(found, &area));
    EXPECT_EQ(Capture(Foreground()), 1);
    EXPECT_EQ(Capture(WholeScreen()), 0);
}

// Errors outside a capture call still reach the handler the program had.
int errorsSeen = 0;
int CountError(Display*, XErrorEvent*) {
    ++errorsSeen;
    return 0;
}

TEST_F(XServerTest, ProgramsOwnErrorHandlerStaysInPlace) {
    XErrorHandler before = XSetErrorHandler(CountError);
    painter->SetActiveWindow(0x3FFFFFF);
    EXPECT_EQ(Capture(Foreground()), 1);
    EXPECT_EQ(errorsSeen, 0);  // the capture's own errors stay with it
    XWindowAttributes attributes;
    XGetWindowAttributes(painter->display(), 0x3FFFFFF, &attributes);
    painter->Sync();
    EXPECT_EQ(errorsSeen, 1);
    XSetErrorHandler(before);
}

// Under a real EWMH window manager: the client window, not its frame.
class WindowManagerTest : public XServerTest {
protected:
    void SetUp() override {
        XServerTest::SetUp();
        if (HasFatalFailure()) return;
        // openbox keeps state in the home folder: give it one of its own.
        char pattern[] = "/tmp/quorvane-openbox-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        home = pattern;
        windowManager = platform::ChildProcess::Start(
            {"env", "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "XDG_CACHE_HOME=" + home + "/cache",
             "XDG_DATA_HOME=" + home + "/data", "openbox", "--sm-disable"},
            server->display());
        ASSERT_TRUE(windowManager);
    }
    void TearDown() override {
        windowManager.reset();
        if (!home.empty()) std::filesystem::remove_all(home);
    }

    std::string home;
    std::unique_ptr<platform::ChildProcess> windowManager;
};

TEST_F(WindowManagerTest, OpenboxActiveWindowIsCaptured) {
    // Give openbox time to take over the root before the window maps;
    // generous, as a loaded machine is slow and a passing run never waits it out.
    Atom check = XInternAtom(painter->display(), "_NET_SUPPORTING_WM_CHECK", False);
    auto waitFor = [](auto done) {
        for (int i = 0; i < 1200 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    };
    ASSERT_TRUE(waitFor([&] {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(painter->display(), painter->root(), check, 0, 1, False, AnyPropertyType, &type,
                           &format, &count, &after, &data);
        if (data) XFree(data);
        return count == 1;
    })) << "openbox did not start";

    Window window = painter->MapWindow(painter->root(), 50, 60, 200, 120, false);
    ASSERT_TRUE(waitFor([&] {
        // Mapped while openbox was still starting, it may have been left
        // unmanaged; asked again, it is managed.
        XMapWindow(painter->display(), window);
        painter->RequestActivation(window);
        return screen->ForegroundWindow() == window;
    }));
    unsigned long colour = painter->Pixel(10, 200, 30);
    painter->Fill(window, 0, 0, 200, 120, colour);
    painter->Sync();

    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(painter->display(), window, painter->root(), 0, 0, &x, &y, &child);
    ClientArea area;
    ASSERT_TRUE(screen->GetClientArea(window, &area));
    EXPECT_EQ(area.x, x);
    EXPECT_EQ(area.y, y);
    EXPECT_EQ(area.width, 200);
    EXPECT_EQ(area.height, 120);

    ASSERT_EQ(Capture(Foreground()), 0);
    ASSERT_EQ(frame.description.bmWidth, 200);
    ASSERT_EQ(frame.description.bmHeight, 120);
    std::vector<uint8_t> bits = ReadBits(*frame.bitmap);
    int wrong = 0;
    for (int py = 0; py < 120; ++py) {
        for (int px = 0; px < 200; ++px) wrong += (PixelAt(bits, frame.description, px, py) & 0xFFFFFF) != colour;
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace x11test
