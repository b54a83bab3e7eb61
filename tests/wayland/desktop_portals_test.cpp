// What the desktop's portals would do, read before asking them: which
// ScreenCast backend answers a desktop that has none of its own (Weston),
// and whether GNOME's Screenshot portal would put a question first.
#include <gtest/gtest.h>

#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "platform/wayland/cast_backend.h"
#include "platform/wayland/screenshot_permission.h"

namespace {

using platform::wayland::ForeignCastBackend;
using platform::wayland::PortalBackend;

// The backends' files as Debian 12 installs them (interfaces shortened to
// the ones that matter here).
const char* const kWlr = "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.wlr\n"
                         "Interfaces=org.freedesktop.impl.portal.Screenshot;org.freedesktop.impl.portal.ScreenCast;\n"
                         "UseIn=wlroots;sway;Wayfire;river;phosh;Hyprland;\n";
const char* const kGnome = "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.gnome\n"
                           "Interfaces=org.freedesktop.impl.portal.Screenshot;org.freedesktop.impl.portal.ScreenCast;"
                           "org.freedesktop.impl.portal.FileChooser;\nUseIn=gnome\n";
const char* const kGtk = "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.gtk\n"
                         "Interfaces=org.freedesktop.impl.portal.FileChooser;org.freedesktop.impl.portal.Screenshot;\n"
                         "UseIn=gnome\n";

class PortalFolder {
public:
    PortalFolder() {
        char name[] = "/tmp/quorvane-portals-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~PortalFolder() {
        for (const std::string& f : files_) unlink((path_ + "/" + f).c_str());
        rmdir(path_.c_str());
    }
    void Add(const std::string& file, const char* text) {
        std::ofstream(path_ + "/" + file) << text;
        files_.push_back(file);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> files_;
};

TEST(CastBackend, TheBorrowedBackendOfADesktopWithoutItsOwnIsNamed) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> files;
        const char* desktops;
        std::set<std::string> running;
        const char* answered;  // null: the desktop has its own, or there is none
    } cases[] = {
        {"Weston with the wlroots backend installed", {{"wlr.portal", kWlr}, {"gtk.portal", kGtk}}, "weston", {},
         "org.freedesktop.impl.portal.desktop.wlr"},
        {"Weston: the one running is the one that answered",
         {{"gnome.portal", kGnome}, {"wlr.portal", kWlr}}, "weston", {"org.freedesktop.impl.portal.desktop.wlr"},
         "org.freedesktop.impl.portal.desktop.wlr"},
        {"Weston: none running, the first by name", {{"wlr.portal", kWlr}, {"gnome.portal", kGnome}}, "weston", {},
         "org.freedesktop.impl.portal.desktop.gnome"},
        {"sway has its own", {{"gnome.portal", kGnome}, {"wlr.portal", kWlr}}, "sway", {}, nullptr},
        {"GNOME in a list of names, any case", {{"gnome.portal", kGnome}}, "ubuntu:GNOME", {}, nullptr},
        {"no ScreenCast backend at all", {{"gtk.portal", kGtk}}, "weston", {}, nullptr},
        {"a file that is no portal file counts for nothing", {{"wlr.portal", "garbage"}}, "weston", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PortalFolder folder;
        for (auto [file, text] : c.files) folder.Add(file, text);
        std::vector<PortalBackend> backends = platform::wayland::ReadPortalBackends(folder.path());
        const PortalBackend* answered =
            ForeignCastBackend(backends, c.desktops, [&](const std::string& name) { return c.running.count(name) > 0; });
        if (!c.answered) {
            EXPECT_EQ(answered, nullptr);
            continue;
        }
        ASSERT_NE(answered, nullptr);
        EXPECT_EQ(answered->busName, c.answered);
    }
}

TEST(CastBackend, MessageSaysThereIsNoSharingHereAndWhoAnswered) {
    PortalBackend wlr{"wlr.portal", "org.freedesktop.impl.portal.desktop.wlr", {"wlroots", "sway"}, true};
    EXPECT_EQ(platform::wayland::NoCastOnThisDesktopMessage("weston", wlr),
              "This desktop (weston) offers no screen sharing through the portal: the portal passed the request to "
              "org.freedesktop.impl.portal.desktop.wlr, a backend made for wlroots, sway, which refused without "
              "asking anybody.");
}

// The permission store's answer for ("screenshot", "screenshot").
GVariant* Lookup(const char* text) { return g_variant_ref_sink(g_variant_new_parsed(text)); }

TEST(ScreenshotPermission, OnlyGnomeWithoutAStoredYesWouldAsk) {
    struct Case {
        const char* what;
        const char* desktops;
        const char* lookup;  // null: no entry in the store
        bool asks;
    } cases[] = {
        {"GNOME, nothing stored", "GNOME", nullptr, true},
        {"GNOME, a yes for this program", "GNOME", "({'': ['yes']}, <byte 0>)", false},
        {"GNOME, a no for this program", "ubuntu:GNOME", "({'': ['no']}, <byte 0>)", true},
        {"GNOME, a yes for another program only", "GNOME", "({'org.example.App': ['yes']}, <byte 0>)", true},
        {"sway never asks", "sway", nullptr, false},
        {"KDE takes it without a question", "KDE", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GVariant* lookup = c.lookup ? Lookup(c.lookup) : nullptr;
        std::string why;
        EXPECT_EQ(platform::wayland::ScreenshotWouldAsk(c.desktops, lookup, &why), c.asks);
        EXPECT_EQ(why.empty(), !c.asks);
        if (lookup) g_variant_unref(lookup);
    }
}

}  // namespace
