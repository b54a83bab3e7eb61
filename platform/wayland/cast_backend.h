#pragma once
// Which portal backend answers the ScreenCast portal. A desktop with no
// backend of its own (Weston) gets one made for other desktops, which
// refuses without asking anybody: that is told as what it is, not as a
// refusal.
#include <functional>
#include <string>
#include <vector>

namespace platform::wayland {

// One `.portal` file of the portal's folder.
struct PortalBackend {
    std::string file;     // "wlr.portal"
    std::string busName;  // DBusName
    std::vector<std::string> useIn;
    bool screenCast = false;  // lists org.freedesktop.impl.portal.ScreenCast
};

// The portal files of `folder`, by file name, as the portal reads them;
// unreadable ones are left out.
std::vector<PortalBackend> ReadPortalBackends(const std::string& folder);
// $XDG_DESKTOP_PORTAL_DIR, else the system's folder.
std::string PortalBackendFolder();

// The ScreenCast backend that answers for `desktops` (XDG_CURRENT_DESKTOP)
// when none of them is in its UseIn: one of those `owned` says is running,
// else the first by name (the portal falls back to any). Null when the
// desktop has one of its own or no backend offers ScreenCast.
const PortalBackend* ForeignCastBackend(const std::vector<PortalBackend>& backends, const std::string& desktops,
                                        const std::function<bool(const std::string&)>& owned);

// What the user is told then.
std::string NoCastOnThisDesktopMessage(const std::string& desktops, const PortalBackend& answered);

}  // namespace platform::wayland
