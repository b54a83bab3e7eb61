#pragma once
// The ScreenCast portal's conversation, on a worker thread whose
// thread-default main context dispatches the portal's signals:
// CreateSession, SelectSources, Start, OpenPipeWireRemote.
#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace platform::wayland {

enum class CastOutcome {
    Started,
    NoPortal,   // no portal on the bus, or it has no ScreenCast interface
    Cancelled,  // the user closed the desktop's dialog
    Refused,    // the desktop said no
    Failed,     // anything else; `detail` says what
    Stopped,    // grabbing stopped while we waited
};

struct CastOptions {
    bool preferWindow = false;  // a window source where the portal offers one
    std::string restoreToken;
    std::string parentWindow;  // "x11:<hex XID>" or empty
    bool persist = true;
};

struct CastGrant {
    CastOutcome outcome = CastOutcome::Failed;
    std::string detail;
    std::string sessionHandle;  // to close; set once the session exists
    int fd = -1;                // the PipeWire remote, owned by the receiver
    uint32_t node = 0;
    uint32_t sourceType = 0;    // 1 monitor, 2 window
    std::string restoreToken;   // empty when the portal gave none
    bool tokenRejected = false; // the stored token was refused and a fresh grant asked for
    bool windowsOffered = false; // the portal lets the user pick a window
    // The stream's place on the desktop and its size, when the portal says
    // (xdg-desktop-portal-wlr 0.7 gives (0,0) for every output).
    bool hasPosition = false, hasSize = false;
    int x = 0, y = 0, width = 0, height = 0;
};

CastGrant OpenScreenCast(GDBusConnection* connection, const CastOptions& options,
                         const std::atomic<bool>& stop);
void CloseCastSession(GDBusConnection* connection, const std::string& sessionHandle);

}  // namespace platform::wayland
