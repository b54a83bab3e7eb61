#pragma once
// The RandR 1.5 monitors of an X screen, kept between captures and read
// again when the server says its layout changed (RRScreenChangeNotify and
// the output and CRTC notifications that come with a plug or unplug).
#include <X11/Xlib.h>

#include <vector>

#include "platform/screen.h"

namespace platform::x11 {

class MonitorWatch {
public:
    MonitorWatch(Display* display, Window root);
    // False when the server has no RandR 1.5.
    bool Available() const { return available_; }
    // The monitors now, in root coordinates.
    bool List(std::vector<MonitorRecord>* monitors);

private:
    bool Changed();
    void Read();

    Display* display_;
    Window root_;
    bool available_ = false;
    bool read_ = false;
    int eventBase_ = 0;
    std::vector<MonitorRecord> monitors_;
};

}  // namespace platform::x11
