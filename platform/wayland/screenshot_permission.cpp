#include "platform/wayland/screenshot_permission.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace platform::wayland {

namespace {

bool OnGnome(const std::string& desktops) {
    std::stringstream names(desktops);
    std::string name;
    while (std::getline(names, name, ':'))
        if (g_ascii_strcasecmp(name.c_str(), "GNOME") == 0) return true;
    return false;
}

// permissions[""] holds "yes".
bool StoredYes(GVariant* lookup) {
    if (!lookup || !g_variant_is_of_type(lookup, G_VARIANT_TYPE("(a{sas}v)"))) return false;
    GVariant* permissions = g_variant_get_child_value(lookup, 0);
    const gchar** answers = nullptr;
    bool yes = false;
    if (g_variant_lookup(permissions, "", "^a&s", &answers) && answers) {
        for (const gchar** a = answers; *a; ++a) yes = yes || std::strcmp(*a, "yes") == 0;
        g_free(answers);
    }
    g_variant_unref(permissions);
    return yes;
}

}  // namespace

bool ScreenshotWouldAsk(const std::string& desktops, GVariant* lookup, std::string* why) {
    if (!OnGnome(desktops) || StoredYes(lookup)) return false;
    *why = "GNOME asks before the first still picture and its permission store holds no \"yes\" for this program";
    return true;
}

bool ScreenshotWouldAsk(GDBusConnection* connection, std::string* why) {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (!desktops || !OnGnome(desktops)) return false;
    // No entry yet is an error reply: no stored answer either.
    GVariant* lookup = g_dbus_connection_call_sync(
        connection, "org.freedesktop.impl.portal.PermissionStore", "/org/freedesktop/impl/portal/PermissionStore",
        "org.freedesktop.impl.portal.PermissionStore", "Lookup", g_variant_new("(ss)", "screenshot", "screenshot"),
        G_VARIANT_TYPE("(a{sas}v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    bool ask = ScreenshotWouldAsk(desktops, lookup, why);
    if (lookup) g_variant_unref(lookup);
    return ask;
}

}  // namespace platform::wayland
