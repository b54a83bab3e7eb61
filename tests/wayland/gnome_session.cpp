#include "gnome_session.h"
#include "session_parts.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace wl {


std::string SessionTool(const std::string& name) { return "/run/qvsession/tools/" + name; }

GnomeSession::GnomeSession(bool twoMonitors) : twoMonitors_(twoMonitors) {
    root_ = "/tmp/gnome";
    home_ = root_ + "/home";
    runtime_ = root_ + "/run";
    MakeDir(root_, 0755);
    MakeDir(home_, 0755);
    MakeDir(runtime_, 0700);
    for (const char* sub : {"/.config", "/.local", "/.local/share", "/.cache"}) MakeDir(home_ + sub, 0755);
    MakeDir(root_ + "/services", 0755);
    env_ = {"HOME=" + home_,
            "XDG_RUNTIME_DIR=" + runtime_,
            "XDG_CONFIG_HOME=" + home_ + "/.config",
            "XDG_DATA_HOME=" + home_ + "/.local/share",
            "XDG_CACHE_HOME=" + home_ + "/.cache",
            "XDG_CURRENT_DESKTOP=GNOME",
            "XDG_SESSION_TYPE=wayland",
            "XDG_SESSION_DESKTOP=gnome",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime_ + "/bus",
            "LANG=C.UTF-8",
            // The dialogs must be reachable through the accessibility bus.
            "GTK_A11Y=atspi",
            "NO_AT_BRIDGE=0",
            // GNOME's backend, and GTK's for the access questions it leaves
            // to it (the Screenshot portal needs one), as Debian installs them.
            e2e::PrivatePortals(root_ + "/portals", {"gnome", "gtk"})};
    Start();
}

GnomeSession::~GnomeSession() {
    // Clients before the compositor, the compositor before the buses.
    for (auto* p : {&answer_, &picture_, &shell_}) p->reset();
    base_.Stop();
}

void GnomeSession::StartProcess(std::unique_ptr<e2e::Process>& slot, const std::vector<std::string>& argv,
                                const std::string& log) {
    slot = std::make_unique<e2e::Process>(argv, env_, root_ + "/" + log + ".log");
}

bool GnomeSession::ShellStarted() const {
    return e2e::ReadFile(root_ + "/shell.log").find("GNOME Shell started") != std::string::npos;
}

void GnomeSession::Start() {
    auto began = std::chrono::steady_clock::now();
    ExportAll(env_);
    // The session bus starts only these, as a desktop's would on demand.
    base_.Start(env_, root_, runtime_,
                {{"org.freedesktop.portal.Desktop", "/usr/libexec/xdg-desktop-portal"},
                 {"org.freedesktop.impl.portal.desktop.gnome", "/usr/libexec/xdg-desktop-portal-gnome"},
                 {"org.freedesktop.impl.portal.desktop.gtk", "/usr/libexec/xdg-desktop-portal-gtk"},
                 {"org.freedesktop.impl.portal.PermissionStore", "/usr/libexec/xdg-permission-store"},
                 {"org.a11y.Bus", "/usr/libexec/at-spi-bus-launcher"}});

    int status = 0;
    e2e::Run({"/usr/bin/convert", "-size", "300x200", "plasma:fractal", "-seed", "7", PicturePath()}, {}, &status);

    std::vector<std::string> shell = {"gnome-shell", "--headless", "--virtual-monitor",
                                      std::to_string(kWidth) + "x" + std::to_string(kHeight)};
    if (twoMonitors_)
        shell.insert(shell.end(),
                     {"--virtual-monitor", std::to_string(kSecondWidth) + "x" + std::to_string(kSecondHeight)});
    shell.push_back("--wayland");
    StartProcess(shell_, shell, "shell");
    std::string x;
    bool up = e2e::WaitUntil([&] {
        if (!shell_->Running()) return true;
        x = FindEntry("/tmp/.X11-unix", "X");
        return ShellStarted() && e2e::FileExists(runtime_ + "/wayland-0") && !x.empty() &&
               !FindEntry(runtime_, ".mutter-Xwaylandauth.").empty();
    }, 2 * e2e::kPatience);  // its first frames are drawn in software: slow on a loaded machine
    if (!up || !shell_->Running() || x.empty()) throw std::runtime_error("gnome-shell did not start: " + e2e::ReadFile(root_ + "/shell.log"));
    env_.push_back("WAYLAND_DISPLAY=wayland-0");
    env_.push_back("DISPLAY=:" + x.substr(1));
    env_.push_back("XAUTHORITY=" + runtime_ + "/" + FindEntry(runtime_, ".mutter-Xwaylandauth."));
    ExportAll(env_);
    e2e::Run({"dbus-update-activation-environment", "HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
              "XDG_CACHE_HOME", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "XDG_DESKTOP_PORTAL_DIR", "WAYLAND_DISPLAY",
              "DISPLAY", "XAUTHORITY", "LANG", "GTK_A11Y", "NO_AT_BRIDGE"},
             env_, &status);
    // The shell starts in the overview; Escape leaves it, so that windows
    // show as they are.
    e2e::Run({"/usr/bin/python3", SessionTool("remote_keys.py"), "ff1b"}, env_, &status);
    if (status != 0) throw std::runtime_error("no keys through the shell's remote desktop");
    startSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ShowPicture();
}

void GnomeSession::ShowPicture() {
    const std::string at = twoMonitors_ ? "+" + std::to_string(kSecondPictureX) + "+" + std::to_string(kSecondPictureY)
                                        : std::string("+100+100");
    StartProcess(picture_, {"display", "-geometry", at, PicturePath()}, "display");
    bool shown = e2e::WaitUntil([&] {
        int status = 0;
        e2e::Run({"xdotool", "search", "--onlyvisible", "--name", kPictureTitle}, env_, &status);
        return status == 0;
    }, e2e::kPatience, 0.1);
    if (!shown) throw std::runtime_error("the picture did not show");
    usleep(500 * 1000);  // drawn
}

void GnomeSession::ClosePicture() { picture_.reset(); }

void GnomeSession::AnswerChooser(const std::string& item, const std::string& button, int thinkSeconds) {
    answer_ = std::make_unique<e2e::Process>(
        std::vector<std::string>{"/usr/bin/python3", SessionTool("answer_chooser.py"), "xdg-desktop-portal-gnome",
                                 "Screen Share", item, button, std::to_string(int(e2e::kPatience)),
                                 std::to_string(thinkSeconds)},
        env_, root_ + "/answer-" + std::to_string(++answers_) + ".log");
}

bool GnomeSession::ChooserAnswered(std::string* log) {
    int status = -1;
    bool ended = answer_ && answer_->Wait(e2e::kPatience, &status);
    if (log) *log = e2e::ReadFile(root_ + "/answer-" + std::to_string(answers_) + ".log");
    return ended && status == 0;
}

bool GnomeSession::ReferencePicture(int sourceTypes, const std::string& token, const std::string& path) {
    int status = 0;
    e2e::Run({"/usr/bin/python3", SessionTool("portal_reference.py"), std::to_string(sourceTypes), token, path},
             env_, &status);
    return status == 0 && e2e::FileExists(path);
}

void GnomeSession::PauseSessionManager(bool pause) { kill(base_.sessionManager(), pause ? SIGSTOP : SIGCONT); }

void GnomeSession::StopPortals() {
    // Started by the session's bus for this session alone.
    EndOwner(env_, "org.freedesktop.portal.Desktop");
    EndOwner(env_, "org.freedesktop.impl.portal.desktop.gnome");
}

}  // namespace wl
