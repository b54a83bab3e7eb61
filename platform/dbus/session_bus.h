#pragma once
// The session bus, reached through a connection of our own.
#include <gio/gio.h>

#include <string>

namespace platform::dbus {

// $DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus when it is a socket;
// empty when there is none. Never launches a bus.
std::string SessionBusAddress();

// A private connection to the bus at `address` (empty: SessionBusAddress()).
// Not g_bus_get's shared one, which ends the process when the bus goes away.
// Null with the cause in `error` when there is no bus or it cannot be reached.
GDBusConnection* OpenSessionBus(const std::string& address, GCancellable* cancel, std::string* error);

}  // namespace platform::dbus
