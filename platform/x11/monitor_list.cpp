#include "platform/x11/monitor_list.h"

#include <X11/extensions/Xrandr.h>

#include "platform/x11/error_trap.h"

namespace platform::x11 {

MonitorWatch::MonitorWatch(Display* display, Window root) : display_(display), root_(root) {
    int errorBase = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display_, &eventBase_, &errorBase) || !XRRQueryVersion(display_, &major, &minor)) return;
    available_ = major > 1 || (major == 1 && minor >= 5);
    if (!available_) return;
    ErrorTrap trap(display_);
    XRRSelectInput(display_, root_, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    trap.Failed();
}

// Takes every RandR event queued so far; true when there was one.
bool MonitorWatch::Changed() {
    bool changed = false;
    XEvent event;
    while (XCheckTypedEvent(display_, eventBase_ + RRScreenChangeNotify, &event)) {
        XRRUpdateConfiguration(&event);
        changed = true;
    }
    while (XCheckTypedEvent(display_, eventBase_ + RRNotify, &event)) changed = true;
    return changed;
}

void MonitorWatch::Read() {
    monitors_.clear();
    ErrorTrap trap(display_);
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(display_, root_, True, &count);
    for (int i = 0; info && i < count; ++i) {
        MonitorRecord record;
        char* name = info[i].name != None ? XGetAtomName(display_, info[i].name) : nullptr;
        if (name) {
            record.name = name;
            XFree(name);
        }
        record.area = ClientArea{info[i].x, info[i].y, info[i].width, info[i].height};
        record.primary = info[i].primary != 0;
        monitors_.push_back(record);
    }
    if (info) XRRFreeMonitors(info);
    // Read again next time rather than trust a half answer.
    read_ = !trap.Failed();
}

bool MonitorWatch::List(std::vector<MonitorRecord>* monitors) {
    if (!available_) return false;
    if (Changed() || !read_) Read();
    *monitors = monitors_;
    return true;
}

}  // namespace platform::x11
