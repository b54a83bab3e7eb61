#include "platform/wayland/screencast_portal.h"

#include <gio/gunixfdlist.h>

#include "platform/dbus/portal_request.h"

namespace platform::wayland {

namespace {

using dbus::CallPortalRequest;
using dbus::kPortalBusName;
using dbus::kPortalObjectPath;
using dbus::PortalResponse;
using dbus::VardictBuilder;

constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr uint32_t kMonitor = 1;
constexpr uint32_t kWindow = 2;

// The ScreenCast interface's AvailableSourceTypes; false when the portal or
// the interface is missing.
bool SourceTypes(GDBusConnection* connection, uint32_t* types, std::string* error) {
    GError* e = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, kPortalBusName, kPortalObjectPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kScreenCast, "AvailableSourceTypes"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &e);
    if (!reply) {
        *error = dbus::TakeErrorText(e);
        return false;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    *types = g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(value) : kMonitor;
    g_variant_unref(value);
    g_variant_unref(reply);
    return true;
}

CastGrant Outcome(CastOutcome outcome, const std::string& detail, const std::string& session) {
    CastGrant grant;
    grant.outcome = outcome;
    grant.detail = detail;
    grant.sessionHandle = session;
    return grant;
}

// A response that is not a grant, as an outcome.
CastGrant NotGranted(const PortalResponse& r, const char* step, const std::string& session) {
    if (r.stopped) return Outcome(CastOutcome::Stopped, {}, session);
    if (!r.error.empty()) return Outcome(CastOutcome::Failed, std::string(step) + ": " + r.error, session);
    if (r.code == 1) return Outcome(CastOutcome::Cancelled, {}, session);
    return Outcome(CastOutcome::Refused, {}, session);
}

PortalResponse SelectSources(GDBusConnection* connection, const std::string& session,
                             uint32_t types, const CastOptions& options, bool withToken,
                             const std::atomic<bool>& stop) {
    VardictBuilder select;
    select.Add("types", g_variant_new_uint32(types)).Add("multiple", g_variant_new_boolean(FALSE));
    if (options.persist) select.Add("persist_mode", g_variant_new_uint32(2));
    if (withToken) select.Add("restore_token", g_variant_new_string(options.restoreToken.c_str()));
    return CallPortalRequest(connection, kScreenCast, "SelectSources",
                             {g_variant_new_object_path(session.c_str())}, select, stop);
}

// The first stream of Start's results: its node, source type, and where it
// lies on the desktop when the portal tells (not every portal does).
bool FirstStream(GVariant* results, uint32_t* node, uint32_t* sourceType, CastGrant* grant) {
    GVariant* streams = results ? g_variant_lookup_value(results, "streams", G_VARIANT_TYPE("a(ua{sv})")) : nullptr;
    if (!streams) return false;
    bool found = g_variant_n_children(streams) > 0;
    if (found) {
        GVariant* properties = nullptr;
        g_variant_get_child(streams, 0, "(u@a{sv})", node, &properties);
        if (!g_variant_lookup(properties, "source_type", "u", sourceType)) *sourceType = kMonitor;
        grant->hasPosition = g_variant_lookup(properties, "position", "(ii)", &grant->x, &grant->y);
        grant->hasSize = g_variant_lookup(properties, "size", "(ii)", &grant->width, &grant->height);
        g_variant_unref(properties);
    }
    g_variant_unref(streams);
    return found;
}

}  // namespace

CastGrant OpenScreenCast(GDBusConnection* connection, const CastOptions& options,
                         const std::atomic<bool>& stop) {
    uint32_t available = 0;
    std::string error;
    if (!SourceTypes(connection, &available, &error)) return Outcome(CastOutcome::NoPortal, error, {});

    VardictBuilder create;
    create.Add("session_handle_token", g_variant_new_string(dbus::NewHandleToken().c_str()));
    PortalResponse created = CallPortalRequest(connection, kScreenCast, "CreateSession", {}, create, stop);
    if (!created.Granted()) return NotGranted(created, "CreateSession", {});
    std::string session = created.String("session_handle");
    if (session.empty()) return Outcome(CastOutcome::Failed, "CreateSession gave no session", {});

    uint32_t types = options.preferWindow && (available & kWindow) ? kWindow : kMonitor;
    bool withToken = !options.restoreToken.empty();
    bool tokenRejected = false;
    PortalResponse selected = SelectSources(connection, session, types, options, withToken, stop);
    if (withToken && !selected.Granted() && !selected.stopped && selected.code != 1) {
        // A token the portal cannot parse: ask afresh, once.
        tokenRejected = true;
        selected = SelectSources(connection, session, types, options, false, stop);
    }
    if (!selected.Granted()) return NotGranted(selected, "SelectSources", session);

    VardictBuilder start;
    PortalResponse started = CallPortalRequest(
        connection, kScreenCast, "Start",
        {g_variant_new_object_path(session.c_str()), g_variant_new_string(options.parentWindow.c_str())},
        start, stop);
    if (!started.Granted()) return NotGranted(started, "Start", session);
    CastGrant grant;
    grant.sessionHandle = session;
    grant.tokenRejected = tokenRejected;
    grant.windowsOffered = (available & kWindow) != 0;
    grant.restoreToken = started.String("restore_token");
    if (!FirstStream(started.results, &grant.node, &grant.sourceType, &grant))
        return Outcome(CastOutcome::Failed, "Start gave no stream", session);
    // Some portals call every source a window; only a window asked for is one.
    if (types != kWindow) grant.sourceType = kMonitor;

    GUnixFDList* fds = nullptr;
    GError* e = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        connection, kPortalBusName, kPortalObjectPath, kScreenCast, "OpenPipeWireRemote",
        g_variant_new("(o@a{sv})", session.c_str(), VardictBuilder().End()), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &fds, nullptr, &e);
    if (!reply) return Outcome(CastOutcome::Failed, "OpenPipeWireRemote: " + dbus::TakeErrorText(e), session);
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    grant.fd = fds ? g_unix_fd_list_get(fds, index, nullptr) : -1;
    if (fds) g_object_unref(fds);
    if (grant.fd < 0) return Outcome(CastOutcome::Failed, "OpenPipeWireRemote gave no descriptor", session);
    grant.outcome = CastOutcome::Started;
    return grant;
}

void CloseCastSession(GDBusConnection* connection, const std::string& sessionHandle) {
    if (sessionHandle.empty()) return;
    GVariant* reply = g_dbus_connection_call_sync(connection, kPortalBusName, sessionHandle.c_str(),
                                                  "org.freedesktop.portal.Session", "Close", nullptr,
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
}

}  // namespace platform::wayland
