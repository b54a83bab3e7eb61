#pragma once
// Which kind of desktop session the program runs in, and what the capture
// tells the user when the screen is not its to read there.
#include <string>

namespace platform {

// A Wayland session: WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is "wayland".
// The arguments are those variables' values, null when unset.
bool IsWaylandSession(const char* waylandDisplay, const char* sessionType);
bool IsWaylandSession();  // from the environment

// Grabbing needs the desktop's screen-cast portal in a Wayland session.
extern const char* const kNoScreenCastPortalMessage;

}  // namespace platform
