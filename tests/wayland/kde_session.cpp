#include "kde_session.h"
#include "session_parts.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace wl {

namespace {

// Qt's stream form of the values the KDE backend keeps as restore data.
class QtStream {
public:
    void U32(uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<uint8_t>(v >> shift));
    }
    void Text(const std::string& ascii) {
        U32(static_cast<uint32_t>(ascii.size() * 2));
        for (char c : ascii) {
            bytes_.push_back(0);
            bytes_.push_back(static_cast<uint8_t>(c));
        }
    }
    void VariantType(uint32_t type) {
        U32(type);
        bytes_.push_back(0);  // not null
    }
    // As gdbus reads a byte array: "[byte 0x00, ...]".
    std::string Gvariant() const {
        std::string text = "[byte ";
        char hex[8];
        for (size_t i = 0; i < bytes_.size(); ++i) {
            std::snprintf(hex, sizeof hex, "%s0x%02x", i ? ", " : "", bytes_[i]);
            text += hex;
        }
        return text + "]";
    }

private:
    std::vector<uint8_t> bytes_;
};

constexpr uint32_t kQVariantList = 9, kQString = 10, kQStringList = 11;

// {"outputs": [outputs...], "windows": [windows...]}
std::string RestoreData(const std::vector<std::string>& outputs, const std::vector<std::string>& windows) {
    QtStream s;
    s.U32(2);
    s.Text("outputs");
    s.VariantType(kQVariantList);
    s.U32(static_cast<uint32_t>(outputs.size()));
    for (const std::string& o : outputs) {
        s.VariantType(kQString);
        s.Text(o);
    }
    s.Text("windows");
    s.VariantType(kQStringList);
    s.U32(static_cast<uint32_t>(windows.size()));
    for (const std::string& w : windows) s.Text(w);
    return "<('KDE', uint32 1, <" + s.Gvariant() + ">)>";
}

}  // namespace

KdeSession::KdeSession() {
    root_ = "/tmp/kde";
    home_ = root_ + "/home";
    runtime_ = root_ + "/run";
    MakeDir(root_, 0755);
    MakeDir(home_, 0755);
    MakeDir(runtime_, 0700);
    for (const char* sub : {"/.config", "/.local", "/.local/share", "/.cache"}) MakeDir(home_ + sub, 0755);
    MakeDir(root_ + "/services", 0755);
    const std::string files = kKdeDialogFiles;
    if (!e2e::FileExists(files + "/version"))
        throw std::runtime_error(files + " is missing: run scripts/setup.sh");
    int status = 0;
    multiarch_ = e2e::Run({"dpkg-architecture", "-qDEB_HOST_MULTIARCH"}, {}, &status);
    while (!multiarch_.empty() && multiarch_.back() == '\n') multiarch_.pop_back();
    env_ = {"HOME=" + home_,
            "XDG_RUNTIME_DIR=" + runtime_,
            "XDG_CONFIG_HOME=" + home_ + "/.config",
            "XDG_DATA_HOME=" + home_ + "/.local/share",
            "XDG_CACHE_HOME=" + home_ + "/.cache",
            "XDG_CURRENT_DESKTOP=KDE",
            "XDG_SESSION_TYPE=wayland",
            "XDG_SESSION_DESKTOP=KDE",
            "KDE_FULL_SESSION=true",
            "KDE_SESSION_VERSION=5",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime_ + "/bus",
            "LANG=C.UTF-8",
            "QT_ACCESSIBILITY=1",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
            "QML2_IMPORT_PATH=" + files + "/qml",
            "QT_PLUGIN_PATH=" + files + "/plugins:/usr/lib/" + multiarch_ + "/qt5/plugins",
            "XDG_DATA_DIRS=" + files + "/share:/usr/local/share:/usr/share",
            e2e::PrivatePortals(root_ + "/portals", {"kde"})};
    Start();
}

KdeSession::~KdeSession() {
    for (auto* p : {&picture_, &kwin_}) p->reset();
    base_.Stop();
}

void KdeSession::StartProcess(std::unique_ptr<e2e::Process>& slot, const std::vector<std::string>& argv,
                              const std::string& log, const e2e::Environment& extra) {
    e2e::Environment env = env_;
    env.insert(env.end(), extra.begin(), extra.end());
    slot = std::make_unique<e2e::Process>(argv, env, root_ + "/" + log + ".log");
}

void KdeSession::Start() {
    auto began = std::chrono::steady_clock::now();
    ExportAll(env_);
    base_.Start(env_, root_, runtime_,
                {{"org.freedesktop.portal.Desktop", "/usr/libexec/xdg-desktop-portal"},
                 {"org.freedesktop.impl.portal.desktop.kde", "/usr/lib/" + multiarch_ + "/libexec/xdg-desktop-portal-kde"},
                 {"org.freedesktop.impl.portal.PermissionStore", "/usr/libexec/xdg-permission-store"},
                 {"org.a11y.Bus", "/usr/libexec/at-spi-bus-launcher"}});

    int status = 0;
    e2e::Run({"/usr/bin/convert", "-size", "300x200", "plasma:fractal", "-seed", "7", PicturePath()}, {}, &status);
    // Fake input for the tests' clicks needs no permission then.
    StartProcess(kwin_,
                 {"kwin_wayland", "--virtual", "--width", std::to_string(kWidth), "--height", std::to_string(kHeight),
                  "--xwayland", "--socket", "wayland-0", "--no-lockscreen"},
                 "kwin", {"KWIN_WAYLAND_NO_PERMISSION_CHECKS=1"});
    std::string x;
    bool up = e2e::WaitUntil([&] {
        if (!kwin_->Running()) return true;
        x = FindEntry("/tmp/.X11-unix", "X");
        return e2e::FileExists(runtime_ + "/wayland-0") && !x.empty();
    }, e2e::kPatience);
    if (!up || !kwin_->Running() || x.empty())
        throw std::runtime_error("kwin_wayland did not start: " + e2e::ReadFile(root_ + "/kwin.log"));
    env_.push_back("WAYLAND_DISPLAY=wayland-0");
    env_.push_back("DISPLAY=:" + x.substr(1));
    std::string xauth = FindEntry(runtime_, "xauth_");
    if (!xauth.empty()) env_.push_back("XAUTHORITY=" + runtime_ + "/" + xauth);
    ExportAll(env_);
    e2e::Run({"dbus-update-activation-environment", "HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
              "XDG_CACHE_HOME", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "XDG_DESKTOP_PORTAL_DIR", "WAYLAND_DISPLAY",
              "DISPLAY", "XAUTHORITY", "LANG", "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "QT_ACCESSIBILITY",
              "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QML2_IMPORT_PATH", "QT_PLUGIN_PATH", "XDG_DATA_DIRS"},
             env_, &status);
    bool answers = e2e::WaitUntil([&] {
        int s = 0;
        e2e::Run({"gdbus", "call", "--session", "-d", "org.kde.KWin", "-o", "/KWin", "-m",
                  "org.kde.KWin.currentDesktop"}, env_, &s);
        return s == 0;
    }, e2e::kPatience, 0.1);
    if (!answers) throw std::runtime_error("KWin does not answer on the bus");
    startSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    StartProcess(picture_, {"display", "-geometry", "+100+100", PicturePath()}, "display");
    bool shown = e2e::WaitUntil([&] {
        int s = 0;
        e2e::Run({"xdotool", "search", "--onlyvisible", "--name", kPictureTitle}, env_, &s);
        return s == 0;
    }, e2e::kPatience, 0.1);
    if (!shown) throw std::runtime_error("the picture did not show");
    usleep(500 * 1000);
}

std::string KdeSession::Grant(const std::string& data) {
    std::string token = e2e::ReadFile("/proc/sys/kernel/random/uuid");
    while (!token.empty() && token.back() == '\n') token.pop_back();
    int status = 0;
    e2e::Run({"gdbus", "call", "--session", "-d", "org.freedesktop.impl.portal.PermissionStore", "-o",
              "/org/freedesktop/impl/portal/PermissionStore", "-m", "org.freedesktop.impl.portal.PermissionStore.Set",
              "screencast", "true", token, "{'': ['yes']}", data},
             env_, &status);
    if (status != 0) throw std::runtime_error("the permission store took no grant");
    ++grants_;
    return token;
}

std::string KdeSession::GrantOutput() { return Grant(RestoreData({"0x0"}, {})); }

bool KdeSession::ReferencePicture(int sourceTypes, const std::string& token, const std::string& path) {
    int status = 0;
    e2e::Run({"/usr/bin/python3", "/run/qvsession/tools/portal_reference.py", std::to_string(sourceTypes), token, path},
             env_, &status);
    return status == 0 && e2e::FileExists(path);
}

bool KdeSession::PortalReady() {
    if (portalReady_) return true;
    // A grant the portal refused is gone: each try has a new one.
    portalReady_ = e2e::WaitUntil([&] {
        int status = 0;
        e2e::Run({"/usr/bin/python3", "/run/qvsession/tools/portal_ready.py", "1", GrantOutput(), "10"}, env_,
                 &status);
        return status == 0;
    }, e2e::kPatience, 0.2);
    return portalReady_;
}

std::string KdeSession::GrantWindow(const std::string& appId) { return Grant(RestoreData({}, {appId})); }

std::string KdeSession::WindowInfo(const std::string& caption) const {
    int status = 0;
    std::string matches = e2e::Run({"gdbus", "call", "--session", "-d", "org.kde.KWin", "-o", "/WindowsRunner", "-m",
                                    "org.kde.krunner1.Match", caption},
                                   env_, &status);
    // ([('0_{uuid}', 'caption', ...), ...],)
    size_t start = matches.find("('");
    if (start == std::string::npos) return {};
    size_t end = matches.find('\'', start + 2);
    std::string id = matches.substr(start + 2, end - start - 2);
    std::string uuid = id.substr(id.find('_') + 1);
    return e2e::Run({"gdbus", "call", "--session", "-d", "org.kde.KWin", "-o", "/KWin", "-m",
                     "org.kde.KWin.getWindowInfo", uuid},
                    env_, &status);
}

}  // namespace wl
