// A notification server for the tests: owns org.freedesktop.Notifications
// on the session bus and appends "summary<TAB>body" of every notification
// to a file. With --hang it takes each call and never answers it. It
// creates FILE.ready once it owns the name.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kInterface[] =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
    "</interface></node>";

std::string recordPath;
bool hang = false;
guint32 nextId = 1;
GDBusNodeInfo* node = nullptr;

void Call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
          GDBusMethodInvocation* invocation, gpointer) {
    if (std::strcmp(method, "Notify") == 0) {
        const gchar *app, *icon, *summary, *body;
        guint32 replaces;
        GVariantIter *actions, *hints;
        gint32 timeout;
        g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                      &timeout);
        g_variant_iter_free(actions);
        g_variant_iter_free(hints);
        if (FILE* f = std::fopen(recordPath.c_str(), "a")) {
            std::fprintf(f, "%s\t%s\n", summary, body);
            std::fclose(f);
        }
        if (hang) {
            g_object_ref(invocation);  // kept, never answered
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", nextId++));
    } else if (std::strcmp(method, "GetCapabilities") == 0) {
        const gchar* none[] = {"body", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", none));
    } else if (std::strcmp(method, "GetServerInformation") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "recorder", "tests", "1", "1.2"));
    } else {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

const GDBusInterfaceVTable kVTable = {Call, nullptr, nullptr, {}};

void Acquired(GDBusConnection* connection, const gchar*, gpointer) {
    g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", node->interfaces[0], &kVTable,
                                      nullptr, nullptr, nullptr);
}

void NameAcquired(GDBusConnection*, const gchar*, gpointer) {
    if (FILE* f = std::fopen((recordPath + ".ready").c_str(), "w")) std::fclose(f);
}

void NameLost(GDBusConnection*, const gchar*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: notification_recorder FILE [--hang]\n", stderr);
        return 2;
    }
    recordPath = argv[1];
    hang = argc > 2 && std::strcmp(argv[2], "--hang") == 0;
    node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE, Acquired,
                   NameAcquired, NameLost, loop, nullptr);
    g_main_loop_run(loop);
    return 1;
}
