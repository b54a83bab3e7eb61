// The windows of a real X server as the privacy rules see them: names in
// every encoding X has, the managed window found inside frames, one
// client's windows known as one, and a listing that meets an X error
// halfway fails as a whole, so that the capture publishes the paused frame.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "grab/privacy.h"
#include "platform/x11/window_list.h"
#include "tests/x11/x11_fixture.h"

namespace x11test {
namespace {

using platform::WindowListing;
using platform::WindowRecord;

void SetProperty(Display* d, Window w, const char* name, Atom type, const std::string& bytes) {
    XChangeProperty(d, w, XInternAtom(d, name, False), type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
}

const WindowRecord* At(const std::vector<WindowRecord>& windows, int x, int y) {
    for (const WindowRecord& w : windows)
        if (w.area.x == x && w.area.y == y) return &w;
    return nullptr;
}

TEST_F(XServerTest, NamesInEveryEncodingAndTheClientInsideAFrame) {
    Display* d = painter->display();
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    struct Case {
        const char* what;
        int depth;  // how far down the window with WM_STATE sits; -1: none has it
        std::string netName, wmName;
        Atom wmNameType;
        std::string title;  // as listed
    } cases[] = {
        {"_NET_WM_NAME in UTF-8", 0, "Tresor \xc3\xa9t\xc3\xa9", "old", XA_STRING, "Tresor \xc3\xa9t\xc3\xa9"},
        {"WM_NAME in Latin-1", 1, "", "caf\xe9", XA_STRING, "caf\xc3\xa9"},
        {"WM_NAME in UTF-8", 2, "", "\xe2\x82\xac uro", utf8, "\xe2\x82\xac uro"},
        {"a frame four levels deep", 4, "deep", "", XA_STRING, "deep"},
        {"no WM_STATE anywhere: the frame's own names", -1, "bare", "", XA_STRING, "bare"},
    };
    int x = 10;
    for (const Case& c : cases) {
        // A frame as a window manager makes it, the client `depth` down.
        Window frame = painter->MapWindow(painter->root(), x, 20, 60, 50);
        Window client = frame;
        for (int level = 0; level < std::max(c.depth, 0); ++level) {
            // A decoration beside each level, read first and passed over.
            painter->MapWindow(client, 0, 0, 5, 5);
            client = painter->MapWindow(client, 1, 1, 40, 30);
        }
        XClassHint hint{const_cast<char*>("inst"), const_cast<char*>(c.what)};
        XSetClassHint(d, client, &hint);
        if (!c.netName.empty()) SetProperty(d, client, "_NET_WM_NAME", utf8, c.netName);
        if (!c.wmName.empty()) SetProperty(d, client, "WM_NAME", c.wmNameType, c.wmName);
        if (c.depth >= 0) SetProperty(d, client, "WM_STATE", XInternAtom(d, "WM_STATE", False), "state");
        x += 70;
    }
    painter->Sync();
    std::vector<WindowRecord> windows;
    ASSERT_EQ(screen->ListWindows(&windows), WindowListing::Listed);
    x = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowRecord* w = At(windows, x, 20);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->windowClass, c.what);
        EXPECT_EQ(w->instance, "inst");
        EXPECT_EQ(w->title, c.title);
        EXPECT_EQ(w->area.width, 60);
        EXPECT_EQ(w->area.height, 50);
        EXPECT_TRUE(w->popup);
        x += 70;
    }
}

TEST_F(XServerTest, OneClientsWindowsShareAClientAndANotificationIsKnown) {
    Display* d = painter->display();
    painter->MapWindow(painter->root(), 10, 10, 30, 30);
    Window second = painter->MapWindow(painter->root(), 50, 10, 30, 30);
    Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE_NOTIFICATION", False);
    XChangeProperty(d, second, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    Painter other(server->display());
    other.MapWindow(other.root(), 90, 10, 30, 30);
    Window hidden = other.MapWindow(other.root(), 130, 10, 30, 30);
    XUnmapWindow(other.display(), hidden);
    other.Sync();
    painter->Sync();
    std::vector<WindowRecord> windows;
    ASSERT_EQ(screen->ListWindows(&windows), WindowListing::Listed);
    const WindowRecord *a = At(windows, 10, 10), *b = At(windows, 50, 10), *c = At(windows, 90, 10);
    ASSERT_TRUE(a && b && c);
    EXPECT_FALSE(At(windows, 130, 10)) << "an unmapped window shows nothing";
    EXPECT_NE(a->client, 0u);
    EXPECT_EQ(a->client, b->client);
    EXPECT_NE(a->client, c->client);
    EXPECT_FALSE(a->notification);
    EXPECT_TRUE(b->notification);
    // Bottom of the stack first.
    EXPECT_LT(a - windows.data(), c - windows.data());
}

// Cycle after cycle the listing keeps what it read of each window and
// follows the changes: a title that becomes a hidden one, a window moved
// to a frame of its own, a frame whose window is marked managed late.
TEST_F(XServerTest, EachCycleSeesTheNamesAndFramesAsTheyAreNow) {
    Painter app(server->display());
    Display* d = app.display();
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False), state = XInternAtom(d, "WM_STATE", False);
    Window outer = app.MapWindow(app.root(), 20, 20, 120, 100, false);
    Window client = app.MapWindow(outer, 0, 10, 120, 90, false);
    SetProperty(d, client, "WM_STATE", state, "state");
    SetProperty(d, client, "_NET_WM_NAME", utf8, "notes");
    Painter late(server->display());
    Window lateFrame = late.MapWindow(late.root(), 300, 20, 100, 100, false);
    Window lateClient = late.MapWindow(lateFrame, 0, 0, 100, 100, false);
    SetProperty(late.display(), lateClient, "_NET_WM_NAME", utf8, "My Bank");
    app.Sync();
    late.Sync();
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    inputs.hide = grab::ParseHideRules("title:*bank*", false);
    auto covered = [&](int x, int y) {
        std::vector<uint8_t> bits = ReadBits(*frame.bitmap);
        return (PixelAt(bits, frame.description, x, y) & 0xffffff) == 0x1c2430;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        bool first, second;  // covered: the first window where it is now, the late one
        int x, y;             // where the first window is
    } steps[] = {
        {"as they are", [] {}, false, false, 30, 50},
        {"the title becomes the bank's", [&] { SetProperty(d, client, "_NET_WM_NAME", utf8, "My Bank - Browser"); },
         true, false, 30, 50},
        {"and back", [&] { SetProperty(d, client, "_NET_WM_NAME", utf8, "notes"); }, false, false, 30, 50},
        {"the legacy name counts when the new one goes",
         [&] {
             XDeleteProperty(d, client, XInternAtom(d, "_NET_WM_NAME", False));
             SetProperty(d, client, "WM_NAME", XA_STRING, "bank statement");
         },
         true, false, 30, 50},
        {"the window moves to a new frame",
         [&] {
             Window second = app.MapWindow(app.root(), 200, 200, 150, 120, false);
             XReparentWindow(d, client, second, 0, 20);
             XDestroyWindow(d, outer);
         },
         true, false, 210, 250},
        {"the late frame's window is marked managed", [&] { SetProperty(late.display(), lateClient, "WM_STATE", state, "s"); },
         true, true, 210, 250},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        app.Sync();
        late.Sync();
        ASSERT_EQ(Capture(inputs), 0);
        ASSERT_TRUE(frame.pausedWords.empty()) << frame.pausedWords;
        EXPECT_EQ(covered(step.x, step.y), step.first);
        EXPECT_EQ(covered(350, 70), step.second);
        // Between cycles, as the panel's timer does.
        screen->TakeGrabEvents();
    }
}

// Grabbing begins the watch: a hidden window that moves before the first
// picture is covered where it was too, and that picture waits until the
// windows have been followed as long as a place left stays covered.
TEST_F(XServerTest, AWindowMovedBeforeTheFirstPictureIsCoveredWhereItWas) {
    Painter app(server->display());
    Display* d = app.display();
    Window secret = app.MapWindow(app.root(), 20, 20, 100, 80, false);
    XStoreName(d, secret, "My Bank");
    app.Sync();
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    inputs.hide = grab::ParseHideRules("title:*bank*", false);

    const auto begun = std::chrono::steady_clock::now();
    screen->BeginGrabbing(platform::GrabRequest{});
    XMoveWindow(d, secret, 400, 300);
    app.Sync();
    EXPECT_EQ(Capture(inputs), grab::kCapturePending);
    int result = grab::kCapturePending;
    while (result == grab::kCapturePending && std::chrono::steady_clock::now() - begun < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        result = Capture(inputs);
    }
    ASSERT_EQ(result, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - begun,
              std::chrono::duration<double>(platform::x11::WindowWatch::kRecentSeconds));
    std::vector<uint8_t> bits = ReadBits(*frame.bitmap);
    auto covered = [&](int x, int y) { return (PixelAt(bits, frame.description, x, y) & 0xffffff) == 0x1c2430; };
    EXPECT_TRUE(covered(450, 340)) << "where it is";
    EXPECT_TRUE(covered(70, 60)) << "where it was when grabbing began";
    EXPECT_FALSE(covered(250, 200));

    // Once going, a picture is never held back.
    EXPECT_EQ(Capture(inputs), 0);
    screen->EndGrabbing();
}

// The listing's own connection destroys a top-level window once the stack
// is read: every later question about it is an X error.
void DestroyTheLastWindow(Display* display, const std::vector<Window>& topLevel) {
    if (!topLevel.empty()) XDestroyWindow(display, topLevel.back());
}

TEST_F(XServerTest, AListingThatMeetsAnErrorFailsAndTheCyclePublishesThePausedFrame) {
    Window secret = painter->MapWindow(painter->root(), 100, 100, 200, 150);
    XClassHint hint{const_cast<char*>("vault"), const_cast<char*>("Secret")};
    XSetClassHint(painter->display(), secret, &hint);
    painter->Fill(secret, 0, 0, 200, 150, painter->Pixel(255, 0, 255));
    // Another program's window: its client hides nothing.
    Painter other(server->display());
    other.MapWindow(other.root(), 400, 100, 50, 50);
    painter->Sync();
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    inputs.hide = grab::ParseHideRules("class:secret", false);
    auto pausedPixels = [&] {
        std::vector<uint8_t> bits = ReadBits(*frame.bitmap);
        size_t paused = 0;
        for (int y = 0; y < frame.description.bmHeight; ++y)
            for (int x = 0; x < frame.description.bmWidth; ++x)
                paused += (PixelAt(bits, frame.description, x, y) & 0xffffff) == 0x1c2430;
        return paused;
    };
    // Listed, covered; then the listing fails; then it is whole again.
    bool first = true;
    for (bool fails : {false, true, false}) {
        SCOPED_TRACE(fails ? "an X error in the listing" : "a whole listing");
        platform::x11::SetStackReadHook(fails ? DestroyTheLastWindow : nullptr);
        if (fails) other.MapWindow(other.root(), 500, 300, 20, 20);  // the one to go
        ASSERT_EQ(Capture(inputs), 0);
        platform::x11::SetStackReadHook(nullptr);
        if (fails) {
            EXPECT_EQ(frame.pausedWords, grab::kUnlistedWords);
            EXPECT_GT(pausedPixels(), static_cast<size_t>(width * height) * 8 / 10) << "nothing of the screen";
        } else {
            EXPECT_TRUE(frame.pausedWords.empty());
            // And, for a moment, where the window destroyed in the failed
            // listing was: unknown, it may have been one to hide.
            EXPECT_EQ(pausedPixels(), 200u * 150u + (first ? 0 : 20u * 20u));
        }
        first = false;
    }
}

}  // namespace
}  // namespace x11test
