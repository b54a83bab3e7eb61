#include "wayland_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace wl {

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void MakeDir(const std::string& path, mode_t mode) {
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) throw std::runtime_error("mkdir " + path);
    chmod(path.c_str(), mode);
}

// An entry of `dir` that starts with `prefix`; with `plain`, one without a
// dot (no .lock).
std::string FindEntry(const std::string& dir, const std::string& prefix, bool plain = true) {
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.rfind(prefix, 0) == 0 && (!plain || name.find('.') == std::string::npos)) found = name;
        }
        closedir(d);
    }
    return found;
}

const char* kConvert = "/usr/bin/convert";

// Into this process's own environment, for the services it opens itself.
void ExportAll(const e2e::Environment& env) {
    for (const std::string& entry : env) {
        size_t equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
}

}  // namespace

std::string ImageRgb(const std::string& path, int* width, int* height) {
    int status = 0;
    std::string size = e2e::Run({kConvert, path, "-format", "%w %h", "info:"}, {}, &status);
    if (status != 0 || std::sscanf(size.c_str(), "%d %d", width, height) != 2) return {};
    return e2e::Run({kConvert, path, "-depth", "8", "rgb:-"}, {}, &status);
}

int DifferingRgb(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return -1;
    int differing = 0;
    for (size_t i = 0; i + 3 <= a.size(); i += 3) differing += a.compare(i, 3, b, i, 3) != 0;
    return differing;
}

int MaxChannelError(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i]))));
    return most;
}

std::string CutRgb(const std::string& rgb, int width, int x, int y, int w, int h) {
    std::string part;
    for (int row = y; row < y + h; ++row) part += rgb.substr((static_cast<size_t>(row) * width + x) * 3, w * 3);
    return part;
}

ProbeWindow::ProbeWindow(bool withPopup) : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    Window root = DefaultRootWindow(display_);
    window_ = XCreateSimpleWindow(display_, root, 0, 0, kProbe.width, kProbe.height, 0, 0, kColour);
    XClassHint hint{const_cast<char*>("qvprobe"), const_cast<char*>("QvProbe")};
    XSetClassHint(display_, window_, &hint);
    XStoreName(display_, window_, "QvProbe");
    XMapWindow(display_, window_);
    if (withPopup) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = kPopupColour;
        Window popup = XCreateWindow(display_, root, kPopup.x, kPopup.y, kPopup.width, kPopup.height, 0,
                                     CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                     &attributes);
        XMapRaised(display_, popup);
    }
    XFlush(display_);
}

void ProbeWindow::Repaint(unsigned long colour) {
    if (!display_) return;
    XSetWindowBackground(display_, window_, colour);
    XClearWindow(display_, window_);
    XFlush(display_);
}

ProbeWindow::~ProbeWindow() {
    if (display_) XCloseDisplay(display_);
}

WaylandSession::WaylandSession(bool twoOutputs) : twoOutputs_(twoOutputs) {
    root_ = "/tmp/session";
    home_ = root_ + "/home";
    runtime_ = root_ + "/run";
    MakeDir(root_, 0755);
    MakeDir(home_, 0755);
    MakeDir(runtime_, 0700);
    MakeDir(home_ + "/.config", 0755);
    MakeDir(home_ + "/.config/xdg-desktop-portal-wlr", 0755);
    MakeDir(home_ + "/.local", 0755);
    MakeDir(home_ + "/.local/share", 0755);
    MakeDir(root_ + "/services", 0755);
    env_ = {"HOME=" + home_,
            "XDG_RUNTIME_DIR=" + runtime_,
            "XDG_CONFIG_HOME=" + home_ + "/.config",
            "XDG_DATA_HOME=" + home_ + "/.local/share",
            "XDG_CURRENT_DESKTOP=sway",
            "XDG_SESSION_TYPE=wayland",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime_ + "/bus",
            "LANG=C.UTF-8",
            // The wlroots backend and the GTK one for the Screenshot
            // portal's access dialog; no other desktop's backend.
            e2e::PrivatePortals(root_ + "/portals", {"wlr", "gtk"})};
    Start();
}

WaylandSession::~WaylandSession() {
    // Clients before the compositor, the compositor before the bus.
    for (auto* p : {&secondTicker_, &ticker_, &xPicture_, &waylandPicture_, &portal_, &castBackend_, &sway_, &wireplumber_,
                    &pipewire_, &dbus_})
        p->reset();
}

void WaylandSession::StartProcess(std::unique_ptr<e2e::Process>& slot, const std::vector<std::string>& argv,
                                  const std::string& log, const e2e::Environment& extra) {
    e2e::Environment env = env_;
    env.insert(env.end(), extra.begin(), extra.end());
    slot = std::make_unique<e2e::Process>(argv, env, root_ + "/" + log + ".log");
}

void WaylandSession::Start() {
    ExportAll(env_);

    // A bus that activates only the permission store and the GTK backend
    // (whose access dialog the Screenshot portal needs to exist): the portal
    // itself runs when the test says so, never behind its back.
    e2e::WriteFile(root_ + "/services/org.freedesktop.impl.portal.PermissionStore.service",
                   "[D-BUS Service]\nName=org.freedesktop.impl.portal.PermissionStore\n"
                   "Exec=/usr/libexec/xdg-permission-store\n");
    e2e::WriteFile(root_ + "/services/org.freedesktop.impl.portal.desktop.gtk.service",
                   "[D-BUS Service]\nName=org.freedesktop.impl.portal.desktop.gtk\n"
                   "Exec=/usr/libexec/xdg-desktop-portal-gtk\n");
    e2e::WriteFile(root_ + "/bus.conf",
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:path=" + runtime_ + "/bus</listen>\n"
                   "<servicedir>" + root_ + "/services</servicedir>\n"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    StartProcess(dbus_, {"dbus-daemon", "--config-file=" + root_ + "/bus.conf", "--nofork", "--nopidfile"}, "dbus");
    if (!e2e::WaitUntil([&] { return e2e::FileExists(runtime_ + "/bus"); }, e2e::kPatience))
        throw std::runtime_error("no session bus");

    StartProcess(pipewire_, {"pipewire"}, "pipewire");
    if (!e2e::WaitUntil([&] { return e2e::FileExists(runtime_ + "/pipewire-0"); }, e2e::kPatience))
        throw std::runtime_error("no pipewire");
    // Without a session manager nothing links the cast to us.
    StartProcess(wireplumber_, {"wireplumber"}, "wireplumber");

    // The pictures: a background, one for an X client, one for a Wayland client.
    int status = 0;
    e2e::Run({kConvert, "-size", std::to_string(kOutputWidth) + "x" + std::to_string(kOutputHeight),
              "gradient:#204080-#c0a020", root_ + "/background.png"}, {}, &status);
    e2e::Run({kConvert, "-size", "300x200", "plasma:fractal", "-seed", "7", root_ + "/x.png"}, {}, &status);
    e2e::Run({kConvert, "-size", "240x180", "pattern:checkerboard", "-fill", "#e02060", "-colorize", "40",
              root_ + "/wayland.png"}, {}, &status);
    // Two frames that alternate, a few times a second.
    e2e::Run({kConvert, "-size", std::to_string(kTicker.width) + "x" + std::to_string(kTicker.height),
              "xc:#ff0000", "xc:#00ff00", "-loop", "0", "-set", "delay", "20", root_ + "/ticker.gif"}, {}, &status);

    std::string second;
    if (twoOutputs_) {
        e2e::Run({kConvert, "-size", std::to_string(kSecondOutput.width) + "x" + std::to_string(kSecondOutput.height),
                  "plasma:fractal", "-seed", "3", root_ + "/background2.png"}, {}, &status);
        second = "output HEADLESS-2 resolution " + std::to_string(kSecondOutput.width) + "x" +
                 std::to_string(kSecondOutput.height) + " position " + std::to_string(kSecondOutput.x) + " " +
                 std::to_string(kSecondOutput.y) + " bg " + root_ + "/background2.png fill\n"
                 "for_window [class=\"^QvSecond\"] floating enable, move absolute position " +
                 std::to_string(kSecondProbe.x) + " " + std::to_string(kSecondProbe.y) + "\n";
    }
    e2e::WriteFile(root_ + "/sway.conf", second +
                   "output HEADLESS-1 resolution " + std::to_string(kOutputWidth) + "x" +
                       std::to_string(kOutputHeight) + " position 0 0 bg " + root_ + "/background.png fill\n"
                   "xwayland force\n"
                   "default_border none\ndefault_floating_border none\n"
                   "for_window [class=\"^Display\"] floating enable, move position 100 100\n"
                   "for_window [class=\"^Animate\"] floating enable, move position " +
                       std::to_string(kTicker.x) + " " + std::to_string(kTicker.y) + "\n"
                   "for_window [app_id=\".*\"] floating enable, move position 600 300\n"
                   "for_window [class=\"^QvProbe\"] floating enable, move position " +
                       std::to_string(kProbe.x) + " " + std::to_string(kProbe.y) + "\n");
    StartProcess(sway_, {"sway", "-c", root_ + "/sway.conf"}, "sway",
                 {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                  std::string("WLR_HEADLESS_OUTPUTS=") + (twoOutputs_ ? "2" : "1")});
    std::string wayland, x;
    bool up = e2e::WaitUntil([&] {
        wayland = FindEntry(runtime_, "wayland-");
        x = FindEntry("/tmp/.X11-unix", "X");
        return !wayland.empty() && !x.empty();
    }, e2e::kPatience);
    if (!up) throw std::runtime_error("sway did not start; see " + root_ + "/sway.log");
    env_.push_back("WAYLAND_DISPLAY=" + wayland);
    env_.push_back("DISPLAY=:" + x.substr(1));
    std::string ipc;
    e2e::WaitUntil([&] { return !(ipc = FindEntry(runtime_, "sway-ipc", false)).empty(); }, e2e::kPatience);
    env_.push_back("SWAYSOCK=" + runtime_ + "/" + ipc);
    ExportAll(env_);
    e2e::Run({"dbus-update-activation-environment", "HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
              "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "DISPLAY"}, env_, &status);

    StartProcess(xPicture_, {"display", "-geometry", "+100+100", root_ + "/x.png"}, "display");
    StartProcess(waylandPicture_, {"weston-image", root_ + "/wayland.png"}, "weston-image");
    StartProcess(ticker_, {"animate", "-geometry", "+" + std::to_string(kTicker.x) + "+" + std::to_string(kTicker.y),
                           root_ + "/ticker.gif"}, "animate");

    // Everything in place and focus settled before the first picture.
    std::string tree;
    bool shown = e2e::WaitUntil([&] {
        int treeStatus = 0;
        tree = e2e::Run({"swaymsg", "-t", "get_tree"}, env_, &treeStatus);
        return tree.find("x.png") != std::string::npos && tree.find("wayland.png") != std::string::npos &&
               tree.find("ImageMagick: ticker") != std::string::npos;
    }, e2e::kPatience, 0.1);
    if (!shown) throw std::runtime_error("the session's windows did not show: " + tree + e2e::ReadFile(root_ + "/animate.log"));
    if (twoOutputs_) {
        // The portal sends a stream's first frame only once its output
        // changes: a ticker of its own on the second output.
        StartProcess(secondTicker_, {"animate", root_ + "/ticker.gif"}, "animate2");
        std::string criteria = "[pid=" + std::to_string(secondTicker_->pid()) + "]";
        bool moved = e2e::WaitUntil([&] {
            int moveStatus = 0;
            e2e::Run({"swaymsg", criteria + " floating enable, move absolute position " +
                                     std::to_string(kSecondOutput.x + kSecondTicker.x) + " " +
                                     std::to_string(kSecondOutput.y + kSecondTicker.y)},
                     env_, &moveStatus);
            return moveStatus == 0;
        }, e2e::kPatience, 0.2);
        if (!moved) throw std::runtime_error("the second ticker did not show");
    }
    usleep(500 * 1000);

    e2e::WriteFile(root_ + "/chooser.sh",
                   "#!/bin/sh\necho called >> " + root_ + "/chooser.calls\n"
                   "[ \"$(cat " + root_ + "/chooser.mode 2>/dev/null)\" = cancel ] && exit 1\n"
                   "echo " + std::string(twoOutputs_ ? "HEADLESS-2" : "HEADLESS-1") + "\n");
    chmod((root_ + "/chooser.sh").c_str(), 0755);
    SetChooser("pick");
    e2e::WriteFile(home_ + "/.config/xdg-desktop-portal-wlr/config",
                   "[screencast]\nchooser_type=simple\nchooser_cmd=" + root_ + "/chooser.sh\n");
    StartPortals();
}

void WaylandSession::SetChooser(const std::string& mode) { e2e::WriteFile(root_ + "/chooser.mode", mode + "\n"); }

int WaylandSession::ChooserCalls() const {
    std::string calls = e2e::FileExists(root_ + "/chooser.calls") ? e2e::ReadFile(root_ + "/chooser.calls") : "";
    int count = 0;
    for (char c : calls) count += c == '\n';
    return count;
}

bool WaylandSession::PortalOwned() const {
    int status = 0;
    std::string reply = e2e::Run({"gdbus", "call", "--session", "-d", "org.freedesktop.DBus", "-o",
                                  "/org/freedesktop/DBus", "-m", "org.freedesktop.DBus.NameHasOwner",
                                  "org.freedesktop.portal.Desktop"}, env_, &status);
    return reply.find("true") != std::string::npos;
}

void WaylandSession::StartPortals() {
    // The backend first: the frontend reads the backends it finds at start.
    StartProcess(castBackend_, {"/usr/libexec/xdg-desktop-portal-wlr", "-l", "DEBUG"}, "xdpw",
                 {"LD_PRELOAD=" + Env("QUORVANE_SCREENCOPY_SHIM")});
    e2e::WaitUntil([&] {
        int status = 0;
        std::string reply = e2e::Run({"gdbus", "call", "--session", "-d", "org.freedesktop.DBus", "-o",
                                      "/org/freedesktop/DBus", "-m", "org.freedesktop.DBus.NameHasOwner",
                                      "org.freedesktop.impl.portal.desktop.wlr"}, env_, &status);
        return reply.find("true") != std::string::npos;
    }, e2e::kPatience);
    StartProcess(portal_, {"/usr/libexec/xdg-desktop-portal"}, "portal");
    if (!e2e::WaitUntil([&] { return PortalOwned(); }, e2e::kPatience)) throw std::runtime_error("no portal");
}

void WaylandSession::StopPortals() {
    portal_.reset();
    castBackend_.reset();
    e2e::WaitUntil([&] { return !PortalOwned(); }, e2e::kPatience);
}

void WaylandSession::StopCastBackend() { castBackend_.reset(); }

bool WaylandSession::WaitForWindow(const std::string& name) const {
    bool shown = e2e::WaitUntil([&] {
        int status = 0;
        return e2e::Run({"swaymsg", "-t", "get_tree"}, env_, &status).find(name) != std::string::npos;
    }, e2e::kPatience, 0.1);
    usleep(300 * 1000);  // placed and painted
    return shown;
}

std::vector<std::pair<std::string, pid_t>> WaylandSession::CastChain() const {
    return {{"compositor", sway_->pid()},
            {"portal", portal_->pid()},
            {"portal-wlr", castBackend_->pid()},
            {"pipewire", pipewire_->pid()},
            {"wireplumber", wireplumber_->pid()}};
}

void WaylandSession::PauseSessionManager(bool pause) { kill(wireplumber_->pid(), pause ? SIGSTOP : SIGCONT); }

void WaylandSession::Sway(const std::string& command) const {
    int status = 0;
    e2e::Run({"swaymsg", command}, env_, &status);
    // Focus reaches XWayland's root property through the X window manager.
    usleep(300 * 1000);
}

std::string WaylandSession::ReferenceRgb(const std::string& output) const {
    std::string path = root_ + "/grim.png";
    int status = 0;
    e2e::Run({"grim", "-o", output, path}, env_, &status);
    if (status != 0) return {};
    int width = 0, height = 0;
    return ImageRgb(path, &width, &height);
}

}  // namespace wl
