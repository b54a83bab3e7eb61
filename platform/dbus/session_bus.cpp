#include "platform/dbus/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>

namespace platform::dbus {

std::string SessionBusAddress() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return {};
    std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
    return "unix:path=" + socket;
}

GDBusConnection* OpenSessionBus(const std::string& address, GCancellable* cancel, std::string* error) {
    const std::string bus = address.empty() ? SessionBusAddress() : address;
    if (bus.empty()) {
        *error = "no session bus";
        return nullptr;
    }
    GError* e = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        bus.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancel, &e);
    if (!connection) {
        *error = e && e->message ? e->message : "unknown error";
        if (e) g_error_free(e);
    }
    return connection;
}

}  // namespace platform::dbus
