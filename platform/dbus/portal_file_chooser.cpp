#include "platform/dbus/portal_file_chooser.h"

#include <gio/gio.h>

#include "platform/dbus/portal_request.h"
#include "platform/dbus/session_bus.h"

namespace platform::dbus {

namespace {

constexpr const char* kFileChooser = "org.freedesktop.portal.FileChooser";
constexpr int kProbeMilliseconds = 3000;

GDBusConnection* SessionBus() {
    std::string ignored;
    return OpenSessionBus({}, nullptr, &ignored);
}

// One filter, a(us) of glob patterns, as the portal takes it: (sa(us)).
GVariant* Filter(const PortalSaveRequest& r) {
    GVariantBuilder patterns;
    g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
    g_variant_builder_add(&patterns, "(us)", 0u, r.filterPattern.c_str());
    return g_variant_new("(sa(us))", r.filterName.c_str(), &patterns);
}

}  // namespace

bool FileChooserPortalRunning() {
    GDBusConnection* bus = SessionBus();
    if (!bus) return false;
    // The interface's version property: present only when a backend
    // implements the chooser, not merely when the portal could be started.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kPortalBusName, kPortalObjectPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kFileChooser, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kProbeMilliseconds, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

PortalOutcome PortalSaveFile(const PortalSaveRequest& request, std::string* path) {
    GDBusConnection* bus = SessionBus();
    if (!bus) return PortalOutcome::Unavailable;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);

    VardictBuilder options;
    options.Add("modal", g_variant_new_boolean(TRUE));
    if (!request.currentName.empty()) options.Add("current_name", g_variant_new_string(request.currentName.c_str()));
    // A folder goes as a zero-terminated byte string.
    if (!request.currentFolder.empty())
        options.Add("current_folder", g_variant_new_bytestring(request.currentFolder.c_str()));
    if (!request.filterPattern.empty()) {
        GVariantBuilder filters;
        g_variant_builder_init(&filters, G_VARIANT_TYPE("a(sa(us))"));
        g_variant_builder_add_value(&filters, Filter(request));
        options.Add("filters", g_variant_builder_end(&filters));
        options.Add("current_filter", Filter(request));
    }
    std::atomic<bool> never{false};
    PortalResponse response = CallPortalRequest(
        bus, kFileChooser, "SaveFile",
        {g_variant_new_string(request.parentWindow.c_str()), g_variant_new_string(request.title.c_str())}, options,
        never);

    PortalOutcome outcome = PortalOutcome::Cancelled;
    if (!response.error.empty()) {
        outcome = PortalOutcome::Unavailable;
    } else if (response.Granted()) {
        const char** uris = nullptr;
        if (response.results && g_variant_lookup(response.results, "uris", "^a&s", &uris) && uris && uris[0]) {
            if (char* file = g_filename_from_uri(uris[0], nullptr, nullptr)) {
                *path = file;
                outcome = PortalOutcome::Chosen;
                g_free(file);
            }
        }
        g_free(uris);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    g_object_unref(bus);
    return outcome;
}

}  // namespace platform::dbus
