#pragma once
// Whether the desktop's Screenshot portal would put a question to the user
// before a still picture: GNOME shows "Allow Applications to Take
// Screenshots?" to a program with no stored "yes", and that dialog is not
// taken away when the request is closed. Such a portal is never asked.
#include <gio/gio.h>

#include <string>

namespace platform::wayland {

// `desktops` is XDG_CURRENT_DESKTOP (names separated by ':'); `lookup` the
// permission store's answer for table "screenshot", id "screenshot" (type
// (a{sas}v)), or null when there is no such entry. A program outside a
// sandbox has the empty application id. True when a question would come;
// `why` says what the question waits for.
bool ScreenshotWouldAsk(const std::string& desktops, GVariant* lookup, std::string* why);

// The same, asking the session's permission store.
bool ScreenshotWouldAsk(GDBusConnection* connection, std::string* why);

}  // namespace platform::wayland
