#include "process/session_type.h"

#include <cstdlib>
#include <cstring>

namespace platform {

bool IsWaylandSession(const char* waylandDisplay, const char* sessionType) {
    return (waylandDisplay && *waylandDisplay) || (sessionType && std::strcmp(sessionType, "wayland") == 0);
}

bool IsWaylandSession() { return IsWaylandSession(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE")); }

const char* const kNoScreenCastPortalMessage =
    "This is a Wayland session: the screen can only be grabbed through the desktop's "
    "screen-cast portal, and none is running. Install xdg-desktop-portal and the backend "
    "for your desktop (xdg-desktop-portal-gnome, xdg-desktop-portal-kde or "
    "xdg-desktop-portal-wlr), log in again and start grabbing.";

}  // namespace platform
