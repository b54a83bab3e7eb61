#pragma once
// Which output the desktop shared and where it lies on the desktop: from
// the stream's position and size where the portal gives them (GNOME), from
// sway's outputs where it gives (0,0) for every stream (wlroots). A window's
// place and a region in desktop pixels become places in the shared frame.
#include <string>

#include "platform/screen.h"

namespace platform::wayland {

// What Start said of the stream.
struct StreamPlace {
    bool hasPosition = false, hasSize = false;
    int x = 0, y = 0, width = 0, height = 0;
};

class SharedOutput {
public:
    // A new grant; not known until Resolve.
    void Reset(const StreamPlace& stream, bool window);
    // Once the frame's size is known: finds the output. Returns what to
    // tell of it ("The desktop shares HEADLESS-2 · 1024x768 at 1280,0")
    // the first time, "" after.
    std::string Resolve(int frameWidth, int frameHeight, const std::string& swaySocket);

    bool resolved() const { return resolved_; }
    bool named() const { return named_; }    // the output's name is known
    bool placed() const { return placed_; }  // its place on the desktop is known
    // Several outputs on sway and none of them known to be the shared one:
    // a desktop place cannot be turned into one in the frame.
    bool unknownAmongMany() const { return unknownAmongMany_; }
    const MonitorRecord& output() const { return output_; }  // the desktop's coordinates

private:
    StreamPlace stream_;
    bool window_ = false;
    bool resolved_ = false, named_ = false, placed_ = false, unknownAmongMany_ = false;
    MonitorRecord output_;
};

}  // namespace platform::wayland
