#include "platform/desktop/screensaver_watch.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
constexpr const char* kLogindSession = "org.freedesktop.login1.Session";

std::string SystemBusAddress() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    std::string text = address ? address : "";
    g_free(address);
    return text;
}

bool Cancelled(const GError* e) { return e && g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

struct ScreenSaverWatch::Worker {
    Worker(std::string session, std::string system) : sessionAddress(std::move(session)), systemAddress(std::move(system)) {}

    // What one locker on the session bus says; owner and asked belong to
    // the watch's thread.
    struct LockerState {
        std::string owner;      // the unique name that owns the locker's name; empty for none
        unsigned asked = 0;     // counts the owners asked, so a late answer of an old one is dropped
        std::atomic<bool> says{false};
        std::atomic<bool> answered{false};
    };
    // An answer to GetActive on its way back to the worker.
    struct Question {
        Worker* worker;
        int locker;
        unsigned asked;
    };

    void Run();
    void WatchSessionBus();
    void WatchLogind();
    void AskActive(int locker);
    void AskLockedHint(const char* sessionPath);
    void NoLogind() { logindAnswered = true; }

    static void OnActiveChanged(GDBusConnection*, const gchar* sender, const gchar*, const gchar* interface,
                                const gchar*, GVariant* parameters, gpointer data);
    static void OnActiveAnswer(GObject* source, GAsyncResult* result, gpointer data);
    static void OnAppeared(GDBusConnection*, const gchar* name, const gchar* owner, gpointer data);
    static void OnVanished(GDBusConnection*, const gchar* name, gpointer data);
    static void OnSystemBus(GObject*, GAsyncResult* result, gpointer data);
    static void OnSessionByPid(GObject* source, GAsyncResult* result, gpointer data);
    static void OnSessionById(GObject* source, GAsyncResult* result, gpointer data);
    static void OnLockedHint(GObject* source, GAsyncResult* result, gpointer data);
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
    LockerState lockers[kLockerCount];
    std::atomic<bool> logindSays{false};
    std::atomic<bool> logindAnswered{false};
    std::atomic<bool> noSessionBus{false};
    std::atomic<bool> logindSession{false};  // logind knows our session
    int64_t startedMs = 0;  // set before the thread starts
    bool toldOfStranger = false;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GCancellable* cancel = nullptr;
    GDBusConnection* session = nullptr;
    GDBusConnection* system = nullptr;
    std::string sessionPath;  // ours at logind
    guint nameWatches[kLockerCount] = {};
    std::thread thread;
};

void ScreenSaverWatch::Worker::OnActiveChanged(GDBusConnection*, const gchar* sender, const gchar*,
                                               const gchar* interface, const gchar*, GVariant* parameters,
                                               gpointer data) {
    auto* worker = static_cast<Worker*>(data);
    int locker = worker->LockerOf(interface);
    if (locker < 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    LockerState& state = worker->lockers[locker];
    if (state.owner.empty() || g_strcmp0(sender, state.owner.c_str()) != 0) {
        if (!worker->toldOfStranger)
            LogLine(std::string("screen lock: ActiveChanged from ") + (sender ? sender : "nobody") + ", not the owner of " +
                    kLockers[locker].name + ": ignored, as are any later");
        worker->toldOfStranger = true;
        return;
    }
    gboolean active = FALSE;
    g_variant_get(parameters, "(b)", &active);
    state.says = active != FALSE;
}

void ScreenSaverWatch::Worker::OnActiveAnswer(GObject* source, GAsyncResult* result, gpointer data) {
    Question* question = static_cast<Question*>(data);
    Worker* worker = question->worker;
    const int locker = question->locker;
    const unsigned asked = question->asked;
    delete question;
    GError* e = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &e);
    const bool cancelled = Cancelled(e);
    if (e) g_error_free(e);
    if (cancelled) return;
    LockerState& state = worker->lockers[locker];
    // Asked of an owner that has gone since: its successor's answer counts.
    if (asked != state.asked) {
        if (reply) g_variant_unref(reply);
        return;
    }
    if (reply) {
        gboolean active = FALSE;
        g_variant_get(reply, "(b)", &active);
        g_variant_unref(reply);
        state.says = active != FALSE;
        LogLine(std::string("screen lock: watching ") + kLockers[locker].name + (active ? " (locked now)" : ""));
    } else {
        LogLine(std::string("screen lock: ") + kLockers[locker].name + " did not say whether it is active");
    }
    state.answered = true;
}

void ScreenSaverWatch::Worker::AskActive(int locker) {
    const Locker& l = kLockers[locker];
    LockerState& state = lockers[locker];
    // Asked of the owner itself: a reply from whoever owns the name next
    // is not this one's.
    g_dbus_connection_call(session, state.owner.c_str(), l.path, l.interface, "GetActive", nullptr,
                           G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancel, OnActiveAnswer,
                           new Question{this, locker, state.asked});
}

void ScreenSaverWatch::Worker::OnAppeared(GDBusConnection*, const gchar* name, const gchar* owner, gpointer data) {
    auto* worker = static_cast<Worker*>(data);
    int locker = worker->LockerOf(name);
    if (locker < 0) return;
    LockerState& state = worker->lockers[locker];
    state.owner = owner ? owner : "";
    ++state.asked;
    worker->AskActive(locker);
}

void ScreenSaverWatch::Worker::OnVanished(GDBusConnection*, const gchar* name, gpointer data) {
    auto* worker = static_cast<Worker*>(data);
    int locker = worker->LockerOf(name);
    if (locker < 0) return;
    LockerState& state = worker->lockers[locker];
    state.owner.clear();
    ++state.asked;
    state.says = false;
    state.answered = true;
}

void ScreenSaverWatch::Worker::WatchSessionBus() {
    std::string error;
    session = dbus::OpenSessionBus(sessionAddress, cancel, &error);
    if (!session) {
        LogLine("screen lock: no session bus (" + error + ")");
        noSessionBus = true;
        for (LockerState& state : lockers) state.answered = true;
        return;
    }
    for (int i = 0; i < kLockerCount; ++i) {
        // Every sender is heard and checked against the owner: a match
        // rule on the well-known name would be the bus's to resolve, and
        // we need the owner's name for GetActive anyway.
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

// logind is asked one step after another, each answer starting the next,
// so that a slow system bus holds up nothing the screen savers answer.
void ScreenSaverWatch::Worker::WatchLogind() {
    std::string address = systemAddress.empty() ? SystemBusAddress() : systemAddress;
    if (address.empty()) return NoLogind();
    g_dbus_connection_new_for_address(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancel, OnSystemBus, this);
}

void ScreenSaverWatch::Worker::OnSystemBus(GObject*, GAsyncResult* result, gpointer data) {
    GError* e = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &e);
    const bool cancelled = Cancelled(e);
    if (e) g_error_free(e);
    if (cancelled) return;
    auto* worker = static_cast<Worker*>(data);
    if (!connection) return worker->NoLogind();
    worker->system = connection;
    g_dbus_connection_call(connection, kLogind, kLogindPath, kLogindManager, "GetSessionByPID",
                           g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"),
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, worker->cancel, OnSessionByPid, worker);
}

void ScreenSaverWatch::Worker::OnSessionByPid(GObject* source, GAsyncResult* result, gpointer data) {
    GError* e = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &e);
    const bool cancelled = Cancelled(e);
    if (e) g_error_free(e);
    if (cancelled) return;
    auto* worker = static_cast<Worker*>(data);
    if (reply) {
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        worker->AskLockedHint(path);
        g_variant_unref(reply);
        return;
    }
    const char* id = std::getenv("XDG_SESSION_ID");
    if (!id || !*id) return worker->NoLogind();
    g_dbus_connection_call(worker->system, kLogind, kLogindPath, kLogindManager, "GetSession",
                           g_variant_new("(s)", id), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                           worker->cancel, OnSessionById, worker);
}

void ScreenSaverWatch::Worker::OnSessionById(GObject* source, GAsyncResult* result, gpointer data) {
    GError* e = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &e);
    const bool cancelled = Cancelled(e);
    if (e) g_error_free(e);
    if (cancelled) return;
    auto* worker = static_cast<Worker*>(data);
    if (!reply) return worker->NoLogind();
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    worker->AskLockedHint(path);
    g_variant_unref(reply);
}

void ScreenSaverWatch::Worker::AskLockedHint(const char* path) {
    sessionPath = path;
    logindSession = true;
    g_dbus_connection_signal_subscribe(system, kLogind, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                       sessionPath.c_str(), kLogindSession, G_DBUS_SIGNAL_FLAGS_NONE,
                                       OnSessionChanged, this, nullptr);
    g_dbus_connection_call(system, kLogind, sessionPath.c_str(), "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kLogindSession, "LockedHint"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancel, OnLockedHint, this);
}

void ScreenSaverWatch::Worker::OnLockedHint(GObject* source, GAsyncResult* result, gpointer data) {
    GError* e = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &e);
    const bool cancelled = Cancelled(e);
    if (e) g_error_free(e);
    if (cancelled) return;
    auto* worker = static_cast<Worker*>(data);
    if (reply) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
            worker->logindSays = g_variant_get_boolean(value) != FALSE;
        g_variant_unref(value);
        g_variant_unref(reply);
        LogLine("screen lock: watching logind's lock hint of " + worker->sessionPath);
    }
    worker->NoLogind();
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
    // Every call still on its way ends now, its callback told so.
    g_cancellable_cancel(cancel);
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
    // Sources the subscriptions and calls left behind go with the context.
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
    g_object_unref(worker_->cancel);
    g_main_loop_unref(worker_->loop);
    g_main_context_unref(worker_->context);
}

void ScreenSaverWatch::Start() {
    if (worker_->thread.joinable()) return;
    worker_->startedMs = SteadyMs();
    worker_->context = g_main_context_new();
    worker_->loop = g_main_loop_new(worker_->context, FALSE);
    worker_->cancel = g_cancellable_new();
    worker_->thread = std::thread([w = worker_.get()] { w->Run(); });
}

bool ScreenSaverWatch::Locked() const {
    for (const auto& locker : worker_->lockers)
        if (locker.says) return true;
    return worker_->logindSays;
}

bool ScreenSaverWatch::Known() const {
    // Not listening: nobody is expected to answer.
    if (!worker_->thread.joinable()) return true;
    bool all = worker_->logindAnswered;
    for (const auto& locker : worker_->lockers) all = all && locker.answered;
    return all || SteadyMs() - worker_->startedMs >= kAnswerWaitMs;
}

bool ScreenSaverWatch::Hears() const {
    // Not listening yet: a session bus to reach is as good as it gets.
    if (!worker_->thread.joinable()) return !worker_->sessionAddress.empty() || !dbus::SessionBusAddress().empty();
    if (!Known()) return true;
    return !worker_->noSessionBus || worker_->logindSession;
}

}  // namespace platform::desktop
