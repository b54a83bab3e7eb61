#include "platform/desktop/screensaver_watch.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/dbus/session_bus.h"
#include "process/log.h"

namespace platform::desktop {

namespace {

constexpr int kCallTimeoutMs = 3000;

// A screen saver service on the session bus.
struct Locker {
    const char* name;
    const char* path;
    const char* interface;
};

const Locker kLockers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
};
constexpr int kLockerCount = sizeof kLockers / sizeof kLockers[0];

GDBusConnection* OpenBus(const std::string& address, std::string* error) {
    GError* e = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &e);
    if (!connection) {
        *error = e && e->message ? e->message : "unknown error";
        if (e) g_error_free(e);
    }
    return connection;
}

std::string SystemBusAddress() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    std::string text = address ? address : "";
    g_free(address);
    return text;
}

}  // namespace

struct ScreenSaverWatch::Worker {
    Worker(std::string session, std::string system) : sessionAddress(std::move(session)), systemAddress(std::move(system)) {}

    void Run();
    void WatchSessionBus();
    void WatchLogind();
    void AskActive(int locker);

    static void OnActiveChanged(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar*,
                                GVariant* parameters, gpointer data);
    static void OnAppeared(GDBusConnection*, const gchar* name, const gchar*, gpointer data);
    static void OnVanished(GDBusConnection*, const gchar* name, gpointer data);
    static void OnSessionChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant* parameters, gpointer data);
    static gboolean Quit(gpointer data);

    int LockerOf(const char* nameOrInterface) const {
        for (int i = 0; i < kLockerCount; ++i)
            if (g_strcmp0(kLockers[i].name, nameOrInterface) == 0) return i;
        return -1;
    }

    const std::string sessionAddress;
    const std::string systemAddress;
    std::atomic<bool> lockerSays[kLockerCount] = {};
    std::atomic<bool> logindSays{false};
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* session = nullptr;
    GDBusConnection* system = nullptr;
    std::string sessionPath;  // ours at logind
    guint nameWatches[kLockerCount] = {};
    std::thread thread;
};

void ScreenSaverWatch::Worker::OnActiveChanged(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                               const gchar*, GVariant* parameters, gpointer data) {
    auto* worker = static_cast<Worker*>(data);
    int locker = worker->LockerOf(interface);
    if (locker < 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean active = FALSE;
    g_variant_get(parameters, "(b)", &active);
    worker->lockerSays[locker] = active != FALSE;
}

void ScreenSaverWatch::Worker::AskActive(int locker) {
    const Locker& l = kLockers[locker];
    GVariant* reply = g_dbus_connection_call_sync(session, l.name, l.path, l.interface, "GetActive", nullptr,
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                                  nullptr, nullptr);
    if (!reply) return;
    gboolean active = FALSE;
    g_variant_get(reply, "(b)", &active);
    g_variant_unref(reply);
    lockerSays[locker] = active != FALSE;
    LogLine(std::string("screen lock: watching ") + l.name + (active ? " (locked now)" : ""));
}

void ScreenSaverWatch::Worker::OnAppeared(GDBusConnection*, const gchar* name, const gchar*, gpointer data) {
    auto* worker = static_cast<Worker*>(data);
    int locker = worker->LockerOf(name);
    if (locker >= 0) worker->AskActive(locker);
}

void ScreenSaverWatch::Worker::OnVanished(GDBusConnection*, const gchar* name, gpointer data) {
    auto* worker = static_cast<Worker*>(data);
    int locker = worker->LockerOf(name);
    if (locker >= 0) worker->lockerSays[locker] = false;
}

void ScreenSaverWatch::Worker::WatchSessionBus() {
    std::string error;
    session = dbus::OpenSessionBus(sessionAddress, nullptr, &error);
    if (!session) {
        LogLine("screen lock: no session bus (" + error + ")");
        return;
    }
    for (int i = 0; i < kLockerCount; ++i) {
        // Any sender: a locker may own its name after sending, and the name's
        // owner is asked again whenever it changes.
        g_dbus_connection_signal_subscribe(session, nullptr, kLockers[i].interface, "ActiveChanged", nullptr, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, OnActiveChanged, this, nullptr);
        nameWatches[i] = g_bus_watch_name_on_connection(session, kLockers[i].name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                        OnAppeared, OnVanished, this, nullptr);
    }
}

void ScreenSaverWatch::Worker::OnSessionChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                                const gchar*, GVariant* parameters, gpointer data) {
    auto* worker = static_cast<Worker*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    GVariant* changed = g_variant_get_child_value(parameters, 1);
    gboolean locked = FALSE;
    if (g_variant_lookup(changed, "LockedHint", "b", &locked)) worker->logindSays = locked != FALSE;
    g_variant_unref(changed);
}

void ScreenSaverWatch::Worker::WatchLogind() {
    std::string address = systemAddress.empty() ? SystemBusAddress() : systemAddress;
    std::string error;
    system = address.empty() ? nullptr : OpenBus(address, &error);
    if (!system) return;
    GVariant* reply = g_dbus_connection_call_sync(
        system, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
        "GetSessionByPID", g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
    const char* id = std::getenv("XDG_SESSION_ID");
    if (!reply && id && *id)
        reply = g_dbus_connection_call_sync(system, "org.freedesktop.login1", "/org/freedesktop/login1",
                                            "org.freedesktop.login1.Manager", "GetSession", g_variant_new("(s)", id),
                                            G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                                            nullptr);
    if (!reply) return;
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    sessionPath = path;
    g_variant_unref(reply);
    g_dbus_connection_signal_subscribe(system, "org.freedesktop.login1", "org.freedesktop.DBus.Properties",
                                       "PropertiesChanged", sessionPath.c_str(), "org.freedesktop.login1.Session",
                                       G_DBUS_SIGNAL_FLAGS_NONE, OnSessionChanged, this, nullptr);
    reply = g_dbus_connection_call_sync(system, "org.freedesktop.login1", sessionPath.c_str(),
                                        "org.freedesktop.DBus.Properties", "Get",
                                        g_variant_new("(ss)", "org.freedesktop.login1.Session", "LockedHint"),
                                        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                                        nullptr);
    if (!reply) return;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) logindSays = g_variant_get_boolean(value) != FALSE;
    g_variant_unref(value);
    g_variant_unref(reply);
    LogLine("screen lock: watching logind's lock hint of " + sessionPath);
}

gboolean ScreenSaverWatch::Worker::Quit(gpointer data) {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
}

void ScreenSaverWatch::Worker::Run() {
    g_main_context_push_thread_default(context);
    WatchSessionBus();
    WatchLogind();
    g_main_loop_run(loop);
    for (guint watch : nameWatches)
        if (watch) g_bus_unwatch_name(watch);
    if (session) {
        g_dbus_connection_close_sync(session, nullptr, nullptr);
        g_object_unref(session);
    }
    if (system) {
        g_dbus_connection_close_sync(system, nullptr, nullptr);
        g_object_unref(system);
    }
    // Sources the subscriptions left behind go with the context.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
}

ScreenSaverWatch::ScreenSaverWatch(std::string sessionAddress, std::string systemAddress)
    : worker_(std::make_unique<Worker>(std::move(sessionAddress), std::move(systemAddress))) {}

ScreenSaverWatch::~ScreenSaverWatch() {
    if (!worker_->thread.joinable()) return;
    GSource* quit = g_idle_source_new();
    g_source_set_callback(quit, Worker::Quit, worker_->loop, nullptr);
    g_source_attach(quit, worker_->context);
    g_source_unref(quit);
    worker_->thread.join();
    g_main_loop_unref(worker_->loop);
    g_main_context_unref(worker_->context);
}

void ScreenSaverWatch::Start() {
    if (worker_->thread.joinable()) return;
    worker_->context = g_main_context_new();
    worker_->loop = g_main_loop_new(worker_->context, FALSE);
    worker_->thread = std::thread([w = worker_.get()] { w->Run(); });
}

bool ScreenSaverWatch::Locked() const {
    for (const auto& says : worker_->lockerSays)
        if (says) return true;
    return worker_->logindSays;
}

}  // namespace platform::desktop
