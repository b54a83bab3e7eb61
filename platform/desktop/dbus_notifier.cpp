#include "platform/desktop/dbus_notifier.h"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/dbus/session_bus.h"
#include "process/log.h"
#include "text/safe_line.h"

namespace platform::desktop {

namespace {

constexpr size_t kMaxWaiting = 4;
constexpr int kCallTimeoutMs = 3000;
constexpr auto kDrainOnExit = std::chrono::milliseconds(1500);

}  // namespace

struct DbusNotifier::Worker {
    explicit Worker(std::string address) : address(std::move(address)), cancel(g_cancellable_new()) {}
    ~Worker() {
        if (connection) g_object_unref(connection);
        g_object_unref(cancel);
    }

    void Run();
    bool Connect();
    void Send(const std::pair<std::string, std::string>& note);
    void LogOnce(const std::string& text) {
        if (text != lastLogged) LogLine(text);
        lastLogged = text;
    }

    const std::string address;
    GCancellable* cancel;
    GDBusConnection* connection = nullptr;  // the worker thread's alone
    std::string lastLogged;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::pair<std::string, std::string>> waiting;
    bool sending = false;
    bool stopping = false;
    std::thread thread;
};

bool DbusNotifier::Worker::Connect() {
    if (connection && !g_dbus_connection_is_closed(connection)) return true;
    if (connection) g_object_unref(connection);
    std::string error;
    connection = dbus::OpenSessionBus(address, cancel, &error);
    if (!connection) {
        LogOnce("no notifications: cannot reach the session bus: " + error);
        return false;
    }
    return true;
}

void DbusNotifier::Worker::Send(const std::pair<std::string, std::string>& note) {
    if (!Connect()) return;
    GVariantBuilder actions, hints;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify",
        g_variant_new("(susssasa{sv}i)", "Quorvane", 0u, "quorvane", note.first.c_str(), note.second.c_str(),
                      &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancel, &error);
    if (reply) {
        g_variant_unref(reply);
        lastLogged.clear();
    } else {
        // Cancelled: the program is ending, nothing to tell.
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            LogOnce(std::string("notification not shown: ") + error->message);
        g_error_free(error);
    }
}

void DbusNotifier::Worker::Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !waiting.empty(); });
        if (waiting.empty()) return;
        std::pair<std::string, std::string> note = std::move(waiting.front());
        waiting.pop_front();
        sending = true;
        lock.unlock();
        if (!g_cancellable_is_cancelled(cancel)) Send(note);
        lock.lock();
        sending = false;
        idle.notify_all();
    }
}

DbusNotifier::DbusNotifier(std::string busAddress) {
    if (busAddress.empty()) return;
    worker_ = std::make_unique<Worker>(std::move(busAddress));
    worker_->thread = std::thread([w = worker_.get()] { w->Run(); });
}

DbusNotifier::~DbusNotifier() {
    if (!worker_) return;
    {
        std::unique_lock<std::mutex> lock(worker_->mutex);
        worker_->idle.wait_for(lock, kDrainOnExit,
                               [this] { return worker_->waiting.empty() && !worker_->sending; });
        worker_->stopping = true;
        worker_->waiting.clear();
    }
    g_cancellable_cancel(worker_->cancel);
    worker_->wake.notify_all();
    worker_->thread.join();
}

void DbusNotifier::Notify(const std::string& summary, const std::string& body) {
    if (!worker_) {
        if (!toldNoBus_) LogLine("no notifications: no session bus");
        toldNoBus_ = true;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(worker_->mutex);
        if (worker_->waiting.size() >= kMaxWaiting) worker_->waiting.pop_front();
        // D-Bus strings must be valid UTF-8.
        worker_->waiting.emplace_back(SafeLine(summary), SafeLine(body));
    }
    worker_->wake.notify_one();
}

}  // namespace platform::desktop
