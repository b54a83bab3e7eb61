#pragma once
// What was drawn on the root window and everything in it since the last
// look, from the X DAMAGE extension: the server gathers the region, we
// take it and empty it in one request.
#include <X11/Xlib.h>

#include <memory>
#include <vector>

#include "platform/screen.h"

namespace platform::x11 {

class ScreenDamage {
public:
    // Null when the server has no DAMAGE (and XFIXES) extension.
    static std::unique_ptr<ScreenDamage> Watch(Display* display, Window root);
    ~ScreenDamage();
    ScreenDamage(const ScreenDamage&) = delete;
    ScreenDamage& operator=(const ScreenDamage&) = delete;

    // The rectangles drawn on since the last call (or since Watch); false
    // when the server refused the request.
    bool Take(std::vector<ClientArea>* areas);

private:
    ScreenDamage(Display* display, unsigned long damage, unsigned long region, int eventBase);
    Display* display_;
    unsigned long damage_;  // Damage
    unsigned long region_;  // XserverRegion the damage is moved into
    int eventBase_;
};

}  // namespace platform::x11
