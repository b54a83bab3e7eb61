#pragma once
// Start at login through an XDG autostart entry: the desktop starts every
// entry in $XDG_CONFIG_HOME/autostart that is not hidden.
#include <string>

#include "platform/autostart.h"

namespace platform::desktop {

// ConfigHome() + "/autostart/quorvane.desktop".
std::string DefaultAutostartPath();

// The entry's text: it starts `program` (a bare name or an absolute path)
// grabbing at once, with the panel iconified.
std::string AutostartEntry(const std::string& program = "quorvane");

class AutostartFile : public Autostart {
public:
    // Entries written start `program`; see LaunchProgram.
    explicit AutostartFile(std::string path, std::string program = "quorvane")
        : path_(std::move(path)), program_(std::move(program)) {}
    // The entry is there and the desktop has not been told to skip it.
    bool Enabled() override;
    // Writes the whole entry anew, so ticking the box again mends an entry
    // that names a copy of the program that has moved.
    bool Enable(std::string* error) override;
    // A missing entry is not an error.
    bool Disable(std::string* error) override;

private:
    std::string path_;
    std::string program_;
};

}  // namespace platform::desktop
