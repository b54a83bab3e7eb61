#pragma once
// Opening an address in the desktop's browser.
#include <string>

namespace platform::desktop {

// Starts xdg-open with the address as its one argument (no shell reads it)
// and does not wait for the browser; false when it could not be started.
bool OpenInBrowser(const std::string& address);

}  // namespace platform::desktop
