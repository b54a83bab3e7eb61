// The save chooser through the desktop portal: a session bus of the test's
// own with xdg-desktop-portal and its GTK backend, all started and stopped
// here. Browse then shows the backend's dialog, not one of the program's
// own, and the file picked there (with the default extension added) is
// what Close stores.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "panel_fixture.h"

namespace e2e {

namespace {

const char* const kPortal = "/usr/libexec/xdg-desktop-portal";
const char* const kPortalGtk = "/usr/libexec/xdg-desktop-portal-gtk";

// At the resolution given, set before the portal's backend starts: at 192
// dpi its dialog asks for several times the screen.
class PortalChooser : public PanelTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        if (!FileExists(kPortal) || !FileExists(kPortalGtk)) GTEST_SKIP() << "no xdg-desktop-portal-gtk";
        WriteFile(dir_.path() + "/resources", "Xft.dpi: " + std::to_string(GetParam()) + "\n");
        e2e::Run({"xrdb", "-merge", dir_.path() + "/resources"}, x_->env());
        std::string run = dir_.path() + "/run";
        std::filesystem::create_directories(run);
        chmod(run.c_str(), 0700);
        env_ = x_->env();
        env_.push_back("XDG_RUNTIME_DIR=" + run);
        env_.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + run + "/bus");
        // gtk.portal serves GNOME sessions; the GTK backend alone, or
        // another desktop's backend installed here would take the call.
        env_.push_back("XDG_CURRENT_DESKTOP=GNOME");
        env_.push_back(PrivatePortals(dir_.path() + "/portals", {"gtk"}));
        env_.push_back("GTK_A11Y=none");
        env_.push_back("NO_AT_BRIDGE=1");
        bus_ = std::make_unique<Process>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--address=unix:path=" + run + "/bus"},
            env_, dir_.path() + "/dbus.log");
        ASSERT_TRUE(WaitUntil([&] { return FileExists(run + "/bus"); }, kPatience)) << "no session bus";
        backend_ = std::make_unique<Process>(std::vector<std::string>{kPortalGtk}, env_,
                                             dir_.path() + "/portal-gtk.log");
        // The backend's name first, or the portal would start one of its own.
        ASSERT_TRUE(WaitUntil([&] {
            std::string owner = e2e::Run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                          "--object-path", "/org/freedesktop/DBus", "--method",
                                          "org.freedesktop.DBus.NameHasOwner",
                                          "org.freedesktop.impl.portal.desktop.gtk"},
                                         env_);
            return owner.find("true") != std::string::npos;
        }, kPatience, 0.1)) << "the GTK backend did not come up";
        portal_ = std::make_unique<Process>(std::vector<std::string>{kPortal}, env_, dir_.path() + "/portal.log");
        bool answering = WaitUntil([&] {
            int status = 1;
            e2e::Run({"gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop", "--object-path",
                 "/org/freedesktop/portal/desktop", "--method", "org.freedesktop.DBus.Properties.Get",
                 "org.freedesktop.portal.FileChooser", "version"},
                env_, &status);
            return status == 0;
        }, kPatience, 0.2);
        ASSERT_TRUE(answering) << "the FileChooser portal did not come up";
    }
    void TearDown() override {
        PanelTest::TearDown();
        portal_.reset();
        backend_.reset();
        bus_.reset();
    }

    Environment env_;
    std::unique_ptr<Process> bus_, backend_, portal_;
};

TEST_P(PortalChooser, BrowseShowsThePortalsDialogWithinTheScreenAndStoresThePickedFile) {
    WriteSettings(20);
    program_ = std::make_unique<Process>(std::vector<std::string>{QUORVANE_EXE}, env_, dir_.path() + "/program.log");
    unsigned long panel = WaitForPanel();
    ASSERT_NE(panel, 0u);
    x_->Key("alt+b");
    unsigned long chooser = x_->WaitForWindow("Save As");
    ASSERT_NE(chooser, 0u) << "no chooser";
    // The portal's backend drew it, not the program.
    std::string pid = e2e::Run({"xprop", "-id", std::to_string(chooser), "_NET_WM_PID"}, x_->env());
    EXPECT_EQ(pid.find(" " + std::to_string(program_->pid()) + "\n"), std::string::npos) << pid;
    EXPECT_NE(pid.find(" " + std::to_string(backend_->pid()) + "\n"), std::string::npos) << pid;
    // Made modal for the panel.
    std::string transient = e2e::Run({"xprop", "-id", std::to_string(chooser), "WM_TRANSIENT_FOR"}, x_->env());
    char hex[32];
    snprintf(hex, sizeof hex, "0x%lx", panel);
    EXPECT_NE(transient.find(hex), std::string::npos) << transient;
    // Inside the screen (1280x1024), moved and shrunk there when it asked for more.
    XSession::Geometry g;
    bool inside = WaitUntil([&] {
        g = x_->WindowGeometry(chooser);
        return g.width > 0 && g.x >= 0 && g.y >= 0 && g.x + g.width <= 1280 && g.y + g.height <= 1024;
    }, kPatience, 0.2);
    x_->Screenshot(std::string(E2E_ARTIFACT_DIR) + "/portal-chooser-" + std::to_string(GetParam()) + "dpi.png");
    EXPECT_TRUE(inside) << g.width << "x" << g.height << "+" << g.x << "+" << g.y;

    ASSERT_TRUE(x_->Activate(chooser));
    x_->Key("ctrl+a");
    x_->Type(webDir() + "/picked");  // no extension: the program adds ".html"
    x_->Key("Return");
    ASSERT_TRUE(x_->WaitForNoWindow("Save As"));
    ASSERT_TRUE(x_->Activate(panel));
    x_->Key("alt+c");
    ASSERT_EQ(WaitForExit(), 0);
    EXPECT_NE(ReadFile(settingsPath()).find("\"Pathname\"=\"" + webDir() + "/picked.html\""), std::string::npos)
        << ReadFile(settingsPath());
}

INSTANTIATE_TEST_SUITE_P(Dpi, PortalChooser, ::testing::Values(96, 192));

}  // namespace

}  // namespace e2e
