// sway with two headless outputs, the portal's chooser picking the second
// (HEADLESS-2, 1024x768 at 1280,0; xdg-desktop-portal-wlr reports every
// stream at (0,0)): the program names the output it was given, its picture
// equals grim's of that output, a region in desktop pixels is cut inside
// it, a monitor other than the granted one is told and never published,
// and a foreground X window on the second output is cut at its place there.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "harness.h"
#include "session_panel.h"
#include "session_parts.h"
#include "wayland_session.h"

namespace {

using wl::KeepForInspection;
using wl::Panel;
using wl::PanelOptions;

wl::WaylandSession* session = nullptr;

class SessionEnvironment : public ::testing::Environment {
public:
    void SetUp() override { session = new wl::WaylandSession(true); }
    void TearDown() override {
        delete session;
        session = nullptr;
    }
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

constexpr int kWidth = wl::kSecondOutput.width;

// Pixels of `captured` (w x h) that differ from grim's picture of the
// second output at (x, y), its ticker aside.
int Differing(const std::string& captured, int w, int h, const std::string& reference, int x, int y) {
    int wrong = 0;
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column) {
            if (wl::kSecondTicker.Contains(x + column, y + row)) continue;
            size_t at = (static_cast<size_t>(row) * w + column) * 3;
            size_t from = (static_cast<size_t>(y + row) * kWidth + x + column) * 3;
            wrong += captured.compare(at, 3, reference, from, 3) != 0;
        }
    return wrong;
}

bool Showed(const Panel& panel, const std::string& text) {
    const auto& lines = panel.StatusLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// An X window that the X server paints in one colour; sway puts it on the
// second output.
class SecondProbe {
public:
    SecondProbe() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        Window root = DefaultRootWindow(display_);
        window_ = XCreateSimpleWindow(display_, root, 0, 0, wl::kSecondProbe.width, wl::kSecondProbe.height, 0, 0,
                                      0xcc6633);
        XClassHint hint{const_cast<char*>("qvsecond"), const_cast<char*>("QvSecond")};
        XSetClassHint(display_, window_, &hint);
        XStoreName(display_, window_, "QvSecond");
        XMapWindow(display_, window_);
        XFlush(display_);
    }
    ~SecondProbe() {
        if (display_) XCloseDisplay(display_);
    }
    SecondProbe(const SecondProbe&) = delete;
    SecondProbe& operator=(const SecondProbe&) = delete;

private:
    Display* display_;
    Window window_ = 0;
};

TEST(SwayTwoOutputs, TheGrantedOutputIsNamedAndEachAreaIsItsCrop) {
    struct Case {
        const char* area;
        wl::Rect crop;  // in the second output's coordinates
    } cases[] = {
        {"", {0, 0, 1024, 768}},
        {"monitor:HEADLESS-2", {0, 0, 1024, 768}},
        {"region:1380,100,400,300", {100, 100, 400, 300}},
        {"region:2000,600,500,500", {720, 600, 304, 168}},  // cut to the output
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        e2e::TempDir dir;
        Panel panel(dir.path());
        PanelOptions options;
        options.screenArea = c.area;
        panel.Configure(options);
        panel.Start();
        ASSERT_TRUE(panel.ImageWritten()) << ::testing::PrintToString(panel.Messages());
        EXPECT_TRUE(Showed(panel, "The desktop shares HEADLESS-2 \u00b7 1024x768 at 1280,0"))
            << ::testing::PrintToString(panel.StatusLines());
        std::string reference = session->ReferenceRgb("HEADLESS-2");
        int width = 0, height = 0;
        std::string captured = wl::ImageRgb(panel.ImagePath(), &width, &height);
        ASSERT_EQ(width, c.crop.width);
        ASSERT_EQ(height, c.crop.height);
        EXPECT_EQ(Differing(captured, width, height, reference, c.crop.x, c.crop.y), 0);
        if (HasFailure()) KeepForInspection({panel.ImagePath(), session->ReferencePath()});
        EXPECT_TRUE(panel.Messages().empty());
    }
}

TEST(SwayTwoOutputs, AMonitorOtherThanTheGrantedOneIsToldAndNotPublished) {
    e2e::TempDir dir;
    Panel panel(dir.path());
    PanelOptions options;
    options.screenArea = "monitor:HEADLESS-1";
    panel.Configure(options);
    panel.Start();
    ASSERT_TRUE(panel.ImageWritten()) << ::testing::PrintToString(panel.Messages());
    EXPECT_EQ(panel.PausedWords(), "The desktop shared HEADLESS-2, not monitor HEADLESS-1");
    EXPECT_TRUE(Showed(panel, "The desktop shared HEADLESS-2, not monitor HEADLESS-1"));
    // The paused frame, not the second output's picture.
    std::string reference = session->ReferenceRgb("HEADLESS-2");
    int width = 0, height = 0;
    std::string captured = wl::ImageRgb(panel.ImagePath(), &width, &height);
    ASSERT_EQ(width, 1024);
    EXPECT_GT(Differing(captured, width, height, reference, 0, 0), width * height / 2);
}

// The X window's place is on XWayland's root, which spans both outputs:
// in the frame of HEADLESS-2 it is that place less 1280.
TEST(SwayTwoOutputs, AForegroundXWindowOnTheSecondOutputIsCutAtItsPlaceThere) {
    SecondProbe probe;
    ASSERT_TRUE(session->WaitForWindow("QvSecond"));
    session->Sway("[class=\"^QvSecond\"] focus");
    e2e::TempDir dir;
    Panel panel(dir.path());
    PanelOptions options;
    options.foreground = true;
    panel.Configure(options);
    panel.Start();
    ASSERT_TRUE(panel.ImageWritten()) << ::testing::PrintToString(panel.Messages());
    std::string reference = session->ReferenceRgb("HEADLESS-2");
    int width = 0, height = 0;
    std::string captured = wl::ImageRgb(panel.ImagePath(), &width, &height);
    ASSERT_EQ(width, wl::kSecondProbe.width);
    ASSERT_EQ(height, wl::kSecondProbe.height);
    EXPECT_EQ(Differing(captured, width, height, reference, wl::kSecondProbe.x - wl::kSecondOutput.x,
                        wl::kSecondProbe.y - wl::kSecondOutput.y),
              0);
    // Not black: the window's own colour.
    EXPECT_EQ(static_cast<unsigned char>(captured[0]), 0xcc);
    if (HasFailure()) KeepForInspection({panel.ImagePath(), session->ReferencePath()});
}

TEST(SwayTwoOutputs, ANativeWindowOnTheOutputNotSharedIsToldAndNothingIsPublished) {
    session->Sway("[title=\"^Wayland Image\"] focus");
    e2e::TempDir dir;
    Panel panel(dir.path());
    PanelOptions options;
    options.foreground = true;
    panel.Configure(options);
    panel.Start();
    EXPECT_TRUE(panel.TickUntil([&] { return Showed(panel, "an output that is not shared"); }, e2e::kPatience))
        << ::testing::PrintToString(panel.StatusLines());
    EXPECT_TRUE(Showed(panel, "The focused window is on HEADLESS-1, an output that is not shared"));
    panel.TickUntil([] { return false; }, 3);
    EXPECT_FALSE(e2e::FileExists(panel.ImagePath())) << "nothing that is not the window";
}

}  // namespace
