#pragma once
// The desktop's own save dialog through the FileChooser portal, so GNOME
// and KDE users get their native chooser on X11 and Wayland alike.
#include <atomic>
#include <string>

namespace platform::dbus {

struct PortalSaveRequest {
    std::string parentWindow;  // "x11:<hex id>", or empty
    std::string title;
    std::string currentName;    // the file name shown preselected
    std::string currentFolder;  // an existing folder, or empty
    std::string filterName;     // "HTML Files(*.HTML)"
    std::string filterPattern;  // a glob, as the desktop matches it
};

enum class PortalOutcome {
    Unavailable,  // no portal on the session bus, or it has no FileChooser
    Chosen,
    Cancelled,
};

// Whether a FileChooser portal answers on the session bus. Never starts a
// bus of its own: without DBUS_SESSION_BUS_ADDRESS there is none.
bool FileChooserPortalRunning();

// Asks the portal and waits for the answer in the calling thread (which must
// not be the one whose loop a toolkit runs). `path` gets the chosen file.
PortalOutcome PortalSaveFile(const PortalSaveRequest& request, std::string* path);

}  // namespace platform::dbus
