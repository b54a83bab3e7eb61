#include "platform/dbus/portal_request.h"

#include <unistd.h>

#include <utility>

#include "process/log.h"

namespace platform::dbus {

namespace {

// How long closing a request given up may take.
constexpr int kCloseWaitMs = 2000;

struct ResponseWait {
    bool arrived = false;
    uint32_t code = 2;
    GVariant* results = nullptr;
};

void OnResponse(GDBusConnection*, const char*, const char*, const char*, const char*,
                GVariant* parameters, gpointer data) {
    auto* wait = static_cast<ResponseWait*>(data);
    if (wait->arrived || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    g_variant_get(parameters, "(u@a{sv})", &wait->code, &wait->results);
    wait->arrived = true;
}

gboolean OnTimeout(gpointer data) {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
}

// The Request path the portal will use: the sender's unique name without
// the colon, dots as underscores, then the token.
std::string RequestPath(GDBusConnection* connection, const std::string& token) {
    std::string sender = g_dbus_connection_get_unique_name(connection);
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string("/org/freedesktop/portal/desktop/request/") + sender + "/" + token;
}

guint Subscribe(GDBusConnection* connection, const std::string& path, ResponseWait* wait) {
    return g_dbus_connection_signal_subscribe(connection, kPortalBusName,
                                              "org.freedesktop.portal.Request", "Response",
                                              path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE,
                                              OnResponse, wait, nullptr);
}

// Adds the match rule by hand: NO_MATCH_RULE above keeps GDBus from adding
// one asynchronously, after the call might already have been answered.
void AddMatch(GDBusConnection* connection, const std::string& path, bool add) {
    std::string rule = "type='signal',sender='" + std::string(kPortalBusName) +
                       "',interface='org.freedesktop.portal.Request',member='Response',path='" +
                       path + "'";
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        add ? "AddMatch" : "RemoveMatch", g_variant_new("(s)", rule.c_str()), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
}

}  // namespace

VardictBuilder::VardictBuilder() { g_variant_builder_init(&builder_, G_VARIANT_TYPE_VARDICT); }

VardictBuilder::~VardictBuilder() { g_variant_builder_clear(&builder_); }

VardictBuilder& VardictBuilder::Add(const char* key, GVariant* value) {
    g_variant_builder_add(&builder_, "{sv}", key, value);
    return *this;
}

GVariant* VardictBuilder::End() {
    GVariant* dict = g_variant_builder_end(&builder_);
    g_variant_builder_init(&builder_, G_VARIANT_TYPE_VARDICT);
    return dict;
}

std::string NewHandleToken() {
    static std::atomic<unsigned> counter{0};
    return "quorvane_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

PortalResponse::~PortalResponse() {
    if (results) g_variant_unref(results);
}

PortalResponse::PortalResponse(PortalResponse&& other) noexcept { *this = std::move(other); }

PortalResponse& PortalResponse::operator=(PortalResponse&& other) noexcept {
    if (this != &other) {
        if (results) g_variant_unref(results);
        code = other.code;
        results = std::exchange(other.results, nullptr);
        error = std::move(other.error);
        stopped = other.stopped;
        timedOut = other.timedOut;
    }
    return *this;
}

std::string PortalResponse::String(const char* key) const {
    const char* text = nullptr;
    if (results && g_variant_lookup(results, key, "&s", &text)) return text;
    return {};
}

std::string TakeErrorText(GError* error) {
    if (!error) return "unknown error";
    std::string text = error->message ? error->message : "unknown error";
    g_error_free(error);
    return text;
}

PortalResponse CallPortalRequest(GDBusConnection* connection, const char* interface,
                                 const char* method, const std::vector<GVariant*>& arguments,
                                 VardictBuilder& options, const std::atomic<bool>& stop, int timeoutMs) {
    std::string token = NewHandleToken();
    options.Add("handle_token", g_variant_new_string(token.c_str()));
    GVariantBuilder tuple;
    g_variant_builder_init(&tuple, G_VARIANT_TYPE_TUPLE);
    for (GVariant* argument : arguments) g_variant_builder_add_value(&tuple, argument);
    g_variant_builder_add_value(&tuple, options.End());

    ResponseWait wait;
    std::string path = RequestPath(connection, token);
    AddMatch(connection, path, true);
    guint subscription = Subscribe(connection, path, &wait);

    PortalResponse response;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, kPortalBusName, kPortalObjectPath, interface, method,
        g_variant_builder_end(&tuple), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        &error);
    if (!reply) {
        response.error = TakeErrorText(error);
    } else {
        const char* handle = nullptr;
        g_variant_get(reply, "(&o)", &handle);
        // Old portals chose the path themselves.
        if (path != handle) {
            g_dbus_connection_signal_unsubscribe(connection, subscription);
            AddMatch(connection, path, false);
            path = handle;
            AddMatch(connection, path, true);
            subscription = Subscribe(connection, path, &wait);
        }
        g_variant_unref(reply);
        GMainContext* context = g_main_context_get_thread_default();
        bool late = false;
        GSource* timeout = nullptr;
        if (timeoutMs >= 0) {
            timeout = g_timeout_source_new(static_cast<guint>(timeoutMs));
            g_source_set_callback(timeout, OnTimeout, &late, nullptr);
            g_source_attach(timeout, context);
        }
        while (!wait.arrived && !stop.load() && !late) g_main_context_iteration(context, TRUE);
        if (timeout) {
            g_source_destroy(timeout);
            g_source_unref(timeout);
        }
        if (wait.arrived) {
            response.code = wait.code;
            response.results = wait.results;
        } else {
            response.stopped = !late;
            response.timedOut = late;
            // The dialog may still be open: closing the request takes it
            // away. Waited for, so that a refusal is known and logged.
            GError* closeError = nullptr;
            GVariant* closed = g_dbus_connection_call_sync(
                connection, kPortalBusName, path.c_str(), "org.freedesktop.portal.Request", "Close", nullptr,
                nullptr, G_DBUS_CALL_FLAGS_NONE, kCloseWaitMs, nullptr, &closeError);
            if (closed) g_variant_unref(closed);
            else platform::LogLine(std::string("a portal request given up could not be closed: ") +
                                   TakeErrorText(closeError));
        }
    }
    g_dbus_connection_signal_unsubscribe(connection, subscription);
    AddMatch(connection, path, false);
    return response;
}

}  // namespace platform::dbus
