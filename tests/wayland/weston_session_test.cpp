// Weston has no screen-sharing backend for the portal: the portal hands the
// request to a backend made for other desktops, which refuses without
// asking anybody. In a real headless Weston session with XWayland, the
// panel says that this desktop offers no screen sharing and names that
// backend, not that the desktop refused.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "harness.h"
#include "platform/wayland/cast_backend.h"
#include "platform/wayland/portal_screen.h"
#include "process/log.h"
#include "session_panel.h"
#include "session_parts.h"

namespace {

using wl::Panel;

class WestonSession {
public:
    WestonSession() {
        root_ = "/tmp/weston";
        const std::string home = root_ + "/home", runtime = root_ + "/run";
        wl::MakeDir(root_, 0755);
        wl::MakeDir(home, 0755);
        wl::MakeDir(runtime, 0700);
        for (const char* sub : {"/.config", "/.local", "/.local/share"}) wl::MakeDir(home + sub, 0755);
        env_ = {"HOME=" + home,
                "XDG_RUNTIME_DIR=" + runtime,
                "XDG_CONFIG_HOME=" + home + "/.config",
                "XDG_DATA_HOME=" + home + "/.local/share",
                "XDG_CURRENT_DESKTOP=weston",
                "XDG_SESSION_TYPE=wayland",
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus",
                "LANG=C.UTF-8",
                // Backends of other desktops, as on a machine that has
                // GNOME and sway beside Weston; none for Weston.
                e2e::PrivatePortals(root_ + "/portals", {"gnome", "wlr", "gtk"})};
        wl::ExportAll(env_);
        base_.Start(env_, root_, runtime,
                    {{"org.freedesktop.portal.Desktop", "/usr/libexec/xdg-desktop-portal"},
                     {"org.freedesktop.impl.portal.desktop.wlr", "/usr/libexec/xdg-desktop-portal-wlr"},
                     {"org.freedesktop.impl.portal.desktop.gtk", "/usr/libexec/xdg-desktop-portal-gtk"},
                     {"org.freedesktop.impl.portal.desktop.gnome", "/usr/libexec/xdg-desktop-portal-gnome"},
                     {"org.freedesktop.impl.portal.PermissionStore", "/usr/libexec/xdg-permission-store"}});
        weston_ = std::make_unique<e2e::Process>(
            std::vector<std::string>{"weston", "--backend=headless-backend.so", "--use-pixman", "--width=1280",
                                     "--height=720", "--xwayland", "--socket=wayland-1", "--idle-time=0"},
            env_, root_ + "/weston.log");
        std::string x;
        bool up = e2e::WaitUntil([&] {
            x = wl::FindEntry("/tmp/.X11-unix", "X");
            return !weston_->Running() || (e2e::FileExists(runtime + "/wayland-1") && !x.empty());
        }, e2e::kPatience);
        if (!up || !weston_->Running() || x.empty())
            throw std::runtime_error("weston did not start: " + e2e::ReadFile(root_ + "/weston.log"));
        env_.push_back("WAYLAND_DISPLAY=wayland-1");
        env_.push_back("DISPLAY=:" + x.substr(1));
        wl::ExportAll(env_);
        int status = 0;
        e2e::Run({"dbus-update-activation-environment", "HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME",
                  "XDG_DATA_HOME", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "XDG_DESKTOP_PORTAL_DIR",
                  "WAYLAND_DISPLAY", "DISPLAY"},
                 env_, &status);
    }
    ~WestonSession() {
        weston_.reset();
        base_.Stop();
    }
    const std::string& root() const { return root_; }

private:
    std::string root_;
    e2e::Environment env_;
    wl::SessionBase base_;
    std::unique_ptr<e2e::Process> weston_;
};

// The portal (1.16) hands ScreenCast to GNOME's backend here, which finds
// no GNOME Shell to ask and refuses at once.
TEST(WestonSession, NoScreenSharingHereIsToldWithTheBackendThatAnswered) {
    platform::SetVerboseLog(true);
    WestonSession session;
    e2e::TempDir dir;
    Panel panel(dir.path());
    panel.Configure({});
    panel.Start();
    ASSERT_TRUE(panel.TickUntil([&] { return !panel.Grabbing(); }, e2e::kPatience));
    platform::wayland::PortalBackend gnome;
    for (const auto& b : platform::wayland::ReadPortalBackends(session.root() + "/portals"))
        if (b.file == "gnome.portal") gnome = b;
    ASSERT_FALSE(gnome.busName.empty());
    EXPECT_EQ(panel.Messages(),
              std::vector<std::string>{platform::wayland::NoCastOnThisDesktopMessage("weston", gnome)});
    EXPECT_EQ(panel.StatusText().find(platform::wayland::kCastRefusedMessage), std::string::npos);
    EXPECT_FALSE(e2e::FileExists(panel.ImagePath()));
}

}  // namespace
