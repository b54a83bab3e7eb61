// Hidden windows on a real X server with openbox: programs of their own
// map windows, frames, popups and a notification; the capture covers each
// hidden one's whole area with the paused colour and leaves every other
// pixel as xwd reads the screen.
// gtest first: Xlib's None macro would break its headers.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "grab/capture.h"
#include "grab/privacy.h"
#include "harness.h"
#include "process/clock.h"
#include "platform/x11/x11_screen.h"

namespace e2e {
namespace {

using platform::ClientArea;

constexpr uint32_t kPaused = 0x1c2430;
constexpr int kWidth = 1280, kHeight = 1024;

// One program: its own connection, so its windows are one X client's.
class App {
public:
    explicit App(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
    ~App() {
        if (d_) XCloseDisplay(d_);
    }
    Display* display() const { return d_; }

    // A window the window manager frames, or an override-redirect one.
    Window Map(const char* cls, const char* instance, const char* title, ClientArea a, uint32_t rgb,
               bool overrideRedirect = false, bool notification = false) {
        XSetWindowAttributes attributes{};
        attributes.background_pixel = rgb;
        attributes.override_redirect = overrideRedirect;
        Window w = XCreateWindow(d_, DefaultRootWindow(d_), a.x, a.y, static_cast<unsigned>(a.width),
                                 static_cast<unsigned>(a.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWBackPixel | CWOverrideRedirect, &attributes);
        XClassHint hint{const_cast<char*>(instance), const_cast<char*>(cls)};
        XSetClassHint(d_, w, &hint);
        XStoreName(d_, w, title);
        Atom utf8 = XInternAtom(d_, "UTF8_STRING", False);
        XChangeProperty(d_, w, XInternAtom(d_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::string(title).size()));
        if (notification) {
            Atom type = XInternAtom(d_, "_NET_WM_WINDOW_TYPE_NOTIFICATION", False);
            XChangeProperty(d_, w, XInternAtom(d_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&type), 1);
        }
        // Placed where asked, also by the window manager.
        XSizeHints size{};
        size.flags = USPosition | USSize;
        size.x = a.x;
        size.y = a.y;
        size.width = a.width;
        size.height = a.height;
        XSetWMNormalHints(d_, w, &size);
        XMapRaised(d_, w);
        XSync(d_, False);
        return w;
    }

    // The window's whole area on the screen: its frame's when it has one.
    ClientArea Outer(Window w) const {
        Window root = DefaultRootWindow(d_), top = w;
        for (;;) {
            Window r = None, parent = None, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(d_, top, &r, &parent, &children, &n)) return {};
            if (children) XFree(children);
            if (parent == root) break;
            top = parent;
        }
        XWindowAttributes a;
        XGetWindowAttributes(d_, top, &a);
        return ClientArea{a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
    }

private:
    Display* d_;
};

// xwd's picture of the root: big-endian header, then the image as the
// server lays it out (32 bits a pixel, least significant byte first here).
bool ReadXwd(const std::string& path, std::vector<uint32_t>* pixels) {
    std::string b = ReadFile(path);
    auto be = [&b](size_t field) {
        size_t at = field * 4;
        return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
               uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
    };
    if (b.size() < 100) return false;
    uint32_t headerSize = be(0), width = be(4), height = be(5), byteOrder = be(7), bitsPerPixel = be(11),
             bytesPerLine = be(12), colours = be(19);
    if (width != kWidth || height != kHeight || bitsPerPixel != 32 || byteOrder != LSBFirst) return false;
    size_t data = headerSize + colours * 12;
    if (b.size() < data + static_cast<size_t>(bytesPerLine) * height) return false;
    pixels->resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const char* p = &b[data + y * bytesPerLine + x * 4];
            (*pixels)[y * width + x] = uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 |
                                       uint32_t(uint8_t(p[2])) << 16;
        }
    }
    return true;
}

class HiddenWindows : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_.path() + "/home");
        x_ = std::make_unique<XSession>(kWidth, kHeight, 24, true, dir_.path() + "/home");
        e2e::Run({"xsetroot", "-solid", "#506070"}, x_->env());
        vault_ = std::make_unique<App>(x_->display());
        editor_ = std::make_unique<App>(x_->display());
        browser_ = std::make_unique<App>(x_->display());
        notifier_ = std::make_unique<App>(x_->display());
        // The vault first, so that the editor comes in front of it.
        vaultWindow_ = vault_->Map("SecretVault", "vault", "Passwords - Vault", {100, 100, 300, 200}, 0xc03030);
        ASSERT_NE(x_->WaitForWindow("Passwords - Vault"), 0u);
        editorWindow_ = editor_->Map("Editor", "notes", "notes.txt", {250, 150, 300, 200}, 0x30c030);
        ASSERT_NE(x_->WaitForWindow("notes.txt"), 0u);
        // Past the bottom right corner.
        browserWindow_ = browser_->Map("Browser", "navigator", "My Bank - Browser", {1100, 850, 400, 300}, 0x3030c0);
        ASSERT_NE(x_->WaitForWindow("My Bank - Browser"), 0u);
        vaultMenu_ = vault_->Map("", "", "", {120, 330, 80, 60}, 0xe0e030, true);
        editorMenu_ = editor_->Map("", "", "", {600, 600, 50, 50}, 0x30e0e0, true);
        toast_ = notifier_->Map("Dunst", "dunst", "New message", {1000, 20, 200, 60}, 0xe030e0, true, true);
        screen_ = platform::X11Screen::Open(x_->display().c_str());
        ASSERT_TRUE(screen_);
    }

    // Captures with these rules, reads the screen with xwd, and checks
    // every pixel of the frame taken at `captured`.
    void ExpectCovered(const std::string& rules, bool notifications, const std::vector<ClientArea>& hidden,
                       bool foreground = false) {
        grab::CaptureInputs inputs;
        inputs.grabForeground = foreground;
        inputs.hide = grab::ParseHideRules(rules, notifications);
        grab::CapturedFrame frame;
        platform::Palette palette{};
        ASSERT_EQ(grab::CaptureFrame(*screen_, clock_, inputs, frame, palette), 0);
        ASSERT_TRUE(frame.pausedWords.empty()) << frame.pausedWords;
        ClientArea captured{0, 0, kWidth, kHeight};
        if (foreground) {
            ASSERT_TRUE(screen_->GetClientArea(screen_->ForegroundWindow(), &captured));
        }
        const std::string shot = dir_.path() + "/screen.xwd";
        int status = -1;
        e2e::Run({"xwd", "-root", "-silent", "-out", shot}, x_->env(), &status);
        std::vector<uint32_t> truth;
        ASSERT_TRUE(ReadXwd(shot, &truth));
        platform::PixelRows rows = frame.bitmap->Rows();
        ASSERT_TRUE(rows.data);
        size_t wrong = 0, covered = 0;
        for (int y = 0; y < frame.description.bmHeight; ++y) {
            for (int x = 0; x < frame.description.bmWidth; ++x) {
                int sx = captured.x + x, sy = captured.y + y;
                bool inside = std::any_of(hidden.begin(), hidden.end(), [&](const ClientArea& a) {
                    return sx >= a.x && sx < a.x + a.width && sy >= a.y && sy < a.y + a.height;
                });
                const uint8_t* p = rows.Row(y) + x * 4;
                uint32_t got = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
                uint32_t want = inside ? kPaused : truth[static_cast<size_t>(sy) * kWidth + sx];
                covered += inside;
                if (got != want && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << sx << "," << sy << ": " << std::hex << got << " not " << want;
            }
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_GT(covered, 0u) << "nothing of a hidden window was in the picture";
    }

    TempDir dir_;
    std::unique_ptr<XSession> x_;
    std::unique_ptr<App> vault_, editor_, browser_, notifier_;
    Window vaultWindow_ = 0, editorWindow_ = 0, browserWindow_ = 0, vaultMenu_ = 0, editorMenu_ = 0, toast_ = 0;
    std::unique_ptr<platform::X11Screen> screen_;
    platform::SystemClock clock_;
};

TEST_F(HiddenWindows, EachPatternCoversItsWindowsFrameAndPopups) {
    const ClientArea vault = vault_->Outer(vaultWindow_), editor = editor_->Outer(editorWindow_),
                     browser = browser_->Outer(browserWindow_), vaultMenu = vault_->Outer(vaultMenu_),
                     editorMenu = editor_->Outer(editorMenu_), toast = notifier_->Outer(toast_);
    ASSERT_GT(vault.width, 300) << "framed by the window manager";
    struct Case {
        const char* rules;
        bool notifications;
        std::vector<ClientArea> hidden;
    } cases[] = {
        {"class:secretvault", false, {vault, vaultMenu}},        // behind the editor, with its menu
        {"instance:navigator", false, {browser}},                // partly off the screen
        {"title:*bank*", false, {browser}},
        {"VAULT", false, {vault, vaultMenu}},                    // bare: the instance
        {"class:editor", false, {editor, editorMenu}},           // in front
        {"", true, {toast}},                                     // notifications
        {"vault; navigator", true, {vault, vaultMenu, browser, toast}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        ExpectCovered(c.rules, c.notifications, c.hidden);
    }
}

// Where it was is covered too for a moment: windows beneath that paint no
// background of their own show what it left until they redraw.
TEST_F(HiddenWindows, AMovedAndResizedWindowIsCoveredWhereItIsAndForAMomentWhereItWas) {
    const ClientArea before = vault_->Outer(vaultWindow_);
    ExpectCovered("class:secretvault", false, {before, vault_->Outer(vaultMenu_)});
    XMoveResizeWindow(vault_->display(), vaultWindow_, 700, 300, 420, 150);
    XSync(vault_->display(), False);
    ClientArea after;
    ASSERT_TRUE(WaitUntil([&] {
        after = vault_->Outer(vaultWindow_);
        return after.x != before.x && after.width != before.width;
    }, kPatience));
    ExpectCovered("class:secretvault", false, {after, before, vault_->Outer(vaultMenu_)});
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ExpectCovered("class:secretvault", false, {after, vault_->Outer(vaultMenu_)});
}

TEST_F(HiddenWindows, ForegroundGrab) {
    // The editor in front: the vault's part behind it is covered in its picture.
    ASSERT_TRUE(x_->Activate(editorWindow_));
    ExpectCovered("vault", false, {vault_->Outer(vaultWindow_), vault_->Outer(vaultMenu_)}, true);
    // The vault in front: the paused frame, nothing read.
    ASSERT_TRUE(x_->Activate(vaultWindow_));
    grab::CaptureInputs inputs;
    inputs.hide = grab::ParseHideRules("vault", false);
    grab::CapturedFrame frame;
    platform::Palette palette{};
    ASSERT_EQ(grab::CaptureFrame(*screen_, clock_, inputs, frame, palette), 0);
    EXPECT_EQ(frame.pausedWords, grab::kHiddenFocusWords);
    EXPECT_EQ(frame.description.bmWidth, 300);
    EXPECT_EQ(frame.description.bmHeight, 200);
    platform::PixelRows rows = frame.bitmap->Rows();
    size_t paused = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) paused += (rows.Row(y)[x * 4] | rows.Row(y)[x * 4 + 1] << 8 |
                                                 rows.Row(y)[x * 4 + 2] << 16) == static_cast<int>(kPaused);
    EXPECT_GT(paused, 300u * 200u * 8 / 10) << "one colour but for the words";
}

}  // namespace
}  // namespace e2e
