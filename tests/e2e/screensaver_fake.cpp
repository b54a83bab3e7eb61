// A screen saver for the tests: owns NAME on the session bus and serves
// GetActive and SetActive at PATH with interface NAME, as the freedesktop
// and GNOME screen savers do; SetActive emits ActiveChanged. As
// org.freedesktop.login1 it is logind instead: GetSessionByPID names PATH,
// whose Session has the LockedHint property and SetLockedHint, which
// emits PropertiesChanged. It creates FILE.ready once it owns the name.
// --replace takes the name from a fake that owns it (and lets a later one
// take it in turn); --delay-ms N answers GetActive (GetSessionByPID as
// logind) N ms late; --locked starts locked.
//   screensaver_fake NAME PATH FILE [--replace] [--delay-ms N] [--locked]
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string name, path, readyPath;
bool active = false;
unsigned delayMs = 0;
GDBusNodeInfo* node = nullptr;

// Answers `invocation` with `value` after the delay asked for.
void Answer(GDBusMethodInvocation* invocation, GVariant* value) {
    if (delayMs == 0) return g_dbus_method_invocation_return_value(invocation, value);
    struct Late {
        GDBusMethodInvocation* invocation;
        GVariant* value;
    };
    auto* late = new Late{invocation, g_variant_ref_sink(value)};
    g_timeout_add(delayMs, [](gpointer data) -> gboolean {
        auto* l = static_cast<Late*>(data);
        g_dbus_method_invocation_return_value(l->invocation, l->value);
        g_variant_unref(l->value);
        delete l;
        return G_SOURCE_REMOVE;
    }, late);
}

void Call(GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar* method,
          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    if (g_strcmp0(method, "SetActive") == 0) {
        gboolean on = FALSE;
        g_variant_get(parameters, "(b)", &on);
        bool changed = (on != FALSE) != active;
        active = on != FALSE;
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", TRUE));
        if (changed)
            g_dbus_connection_emit_signal(connection, nullptr, path.c_str(), name.c_str(), "ActiveChanged",
                                          g_variant_new("(b)", active), nullptr);
        return;
    }
    Answer(invocation, g_variant_new("(b)", active));
}

const GDBusInterfaceVTable kVtable = {Call, nullptr, nullptr, {nullptr}};

const char kLogind[] = "org.freedesktop.login1";
const char kSessionInterface[] = "org.freedesktop.login1.Session";
GDBusNodeInfo* managerNode = nullptr;

void ManagerCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                 GDBusMethodInvocation* invocation, gpointer) {
    Answer(invocation, g_variant_new("(o)", path.c_str()));
}

void SessionCall(GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    gboolean on = FALSE;
    g_variant_get(parameters, "(b)", &on);
    active = on != FALSE;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "LockedHint", g_variant_new_boolean(active));
    g_dbus_connection_emit_signal(connection, nullptr, path.c_str(), "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", kSessionInterface, &changed, nullptr), nullptr);
}

GVariant* SessionProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                          gpointer) {
    return g_variant_new_boolean(active);
}

const GDBusInterfaceVTable kManagerVtable = {ManagerCall, nullptr, nullptr, {nullptr}};
const GDBusInterfaceVTable kSessionVtable = {SessionCall, SessionProperty, nullptr, {nullptr}};

void Acquired(GDBusConnection*, const gchar*, gpointer) {
    FILE* f = std::fopen(readyPath.c_str(), "w");
    if (f) std::fclose(f);
}

void Bus(GDBusConnection* connection, const gchar*, gpointer) {
    if (name == kLogind) {
        g_dbus_connection_register_object(connection, "/org/freedesktop/login1", managerNode->interfaces[0],
                                          &kManagerVtable, nullptr, nullptr, nullptr);
        g_dbus_connection_register_object(connection, path.c_str(), node->interfaces[0], &kSessionVtable, nullptr,
                                          nullptr, nullptr);
        return;
    }
    g_dbus_connection_register_object(connection, path.c_str(), node->interfaces[0], &kVtable, nullptr, nullptr,
                                      nullptr);
}

void Lost(GDBusConnection*, const gchar*, gpointer) { std::exit(1); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    name = argv[1];
    path = argv[2];
    readyPath = std::string(argv[3]) + ".ready";
    auto flags = G_BUS_NAME_OWNER_FLAGS_NONE;
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--replace")
            flags = static_cast<GBusNameOwnerFlags>(G_BUS_NAME_OWNER_FLAGS_REPLACE |
                                                    G_BUS_NAME_OWNER_FLAGS_ALLOW_REPLACEMENT);
        else if (option == "--delay-ms" && i + 1 < argc)
            delayMs = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (option == "--locked")
            active = true;
        else
            return 2;
    }
    const std::string xml = "<node><interface name='" + name +
                            "'><method name='GetActive'><arg type='b' direction='out'/></method>"
                            "<method name='SetActive'><arg type='b' direction='in'/>"
                            "<arg type='b' direction='out'/></method>"
                            "<signal name='ActiveChanged'><arg type='b'/></signal></interface></node>";
    node = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
    if (name == kLogind) {
        managerNode = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.login1.Manager'><method name='GetSessionByPID'>"
            "<arg type='u' direction='in'/><arg type='o' direction='out'/></method></interface></node>",
            nullptr);
        node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.login1.Session'><method name='SetLockedHint'>"
            "<arg type='b' direction='in'/></method><property name='LockedHint' type='b' access='read'/>"
            "</interface></node>",
            nullptr);
    }
    g_bus_own_name(G_BUS_TYPE_SESSION, name.c_str(), flags, Bus, Acquired, Lost, nullptr,
                   nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
