#include "platform/wayland/cast_backend.h"

#include <dirent.h>
#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace platform::wayland {

namespace {

constexpr const char* kScreenCastImpl = "org.freedesktop.impl.portal.ScreenCast";

std::vector<std::string> List(GKeyFile* file, const char* key) {
    std::vector<std::string> items;
    gsize n = 0;
    gchar** values = g_key_file_get_string_list(file, "portal", key, &n, nullptr);
    for (gsize i = 0; values && i < n; ++i)
        if (values[i][0]) items.push_back(values[i]);
    g_strfreev(values);
    return items;
}

bool ForDesktop(const PortalBackend& backend, const std::string& desktops) {
    std::stringstream names(desktops);
    std::string name;
    while (std::getline(names, name, ':'))
        for (const std::string& use : backend.useIn)
            if (!name.empty() && g_ascii_strcasecmp(name.c_str(), use.c_str()) == 0) return true;
    return false;
}

}  // namespace

std::vector<PortalBackend> ReadPortalBackends(const std::string& folder) {
    std::vector<PortalBackend> backends;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return backends;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() <= 7 || name.compare(name.size() - 7, 7, ".portal") != 0) continue;
        GKeyFile* file = g_key_file_new();
        if (g_key_file_load_from_file(file, (folder + "/" + name).c_str(), G_KEY_FILE_NONE, nullptr)) {
            PortalBackend backend;
            backend.file = name;
            gchar* bus = g_key_file_get_string(file, "portal", "DBusName", nullptr);
            backend.busName = bus ? bus : "";
            g_free(bus);
            backend.useIn = List(file, "UseIn");
            std::vector<std::string> interfaces = List(file, "Interfaces");
            backend.screenCast = std::find(interfaces.begin(), interfaces.end(), kScreenCastImpl) != interfaces.end();
            if (!backend.busName.empty()) backends.push_back(backend);
        }
        g_key_file_free(file);
    }
    closedir(dir);
    std::sort(backends.begin(), backends.end(),
              [](const PortalBackend& a, const PortalBackend& b) { return a.file < b.file; });
    return backends;
}

std::string PortalBackendFolder() {
    const char* dir = std::getenv("XDG_DESKTOP_PORTAL_DIR");
    return dir && *dir ? dir : "/usr/share/xdg-desktop-portal/portals";
}

const PortalBackend* ForeignCastBackend(const std::vector<PortalBackend>& backends, const std::string& desktops,
                                        const std::function<bool(const std::string&)>& owned) {
    const PortalBackend* first = nullptr;
    const PortalBackend* running = nullptr;
    for (const PortalBackend& backend : backends) {
        if (!backend.screenCast) continue;
        if (ForDesktop(backend, desktops)) return nullptr;
        if (!first) first = &backend;
        if (!running && owned(backend.busName)) running = &backend;
    }
    return running ? running : first;
}

std::string NoCastOnThisDesktopMessage(const std::string& desktops, const PortalBackend& answered) {
    std::string made;
    for (const std::string& use : answered.useIn) made += (made.empty() ? "" : ", ") + use;
    return "This desktop" + (desktops.empty() ? std::string() : " (" + desktops + ")") +
           " offers no screen sharing through the portal: the portal passed the request to " + answered.busName +
           (made.empty() ? std::string(", a backend of another desktop") : ", a backend made for " + made) +
           ", which refused without asking anybody.";
}

}  // namespace platform::wayland
