#pragma once
// Start at login through an XDG autostart entry: the desktop starts every
// entry in $XDG_CONFIG_HOME/autostart that is not hidden.
#include <string>

#include "platform/autostart.h"

namespace platform::desktop {

// ConfigHome() + "/autostart/quorvane.desktop".
std::string DefaultAutostartPath();

// The entry's text: it starts grabbing at once, with the panel iconified.
std::string AutostartEntry();

class AutostartFile : public Autostart {
public:
    explicit AutostartFile(std::string path) : path_(std::move(path)) {}
    // The entry is there and the desktop has not been told to skip it.
    bool Enabled() override;
    bool Enable(std::string* error) override;
    // A missing entry is not an error.
    bool Disable(std::string* error) override;

private:
    std::string path_;
};

}  // namespace platform::desktop
