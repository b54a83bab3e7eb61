#include "platform/x11/screen_damage.h"

#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include <memory>

#include "platform/x11/error_trap.h"

namespace platform::x11 {

std::unique_ptr<ScreenDamage> ScreenDamage::Watch(Display* display, Window root) {
    int eventBase = 0, errorBase = 0, fixesEvent = 0, fixesError = 0;
    if (!XDamageQueryExtension(display, &eventBase, &errorBase) ||
        !XFixesQueryExtension(display, &fixesEvent, &fixesError))
        return nullptr;
    int major = 0, minor = 0;
    // Regions from DAMAGE 1.1 on, XFIXES 2.
    if (!XDamageQueryVersion(display, &major, &minor) || (major == 1 && minor < 1)) return nullptr;
    XFixesQueryVersion(display, &major, &minor);
    if (major < 2) return nullptr;
    ErrorTrap trap(display);
    // One event when the region stops being empty, however much is drawn.
    Damage damage = XDamageCreate(display, root, XDamageReportNonEmpty);
    XserverRegion region = XFixesCreateRegion(display, nullptr, 0);
    if (trap.Failed()) return nullptr;
    return std::unique_ptr<ScreenDamage>(new ScreenDamage(display, damage, region, eventBase));
}

ScreenDamage::ScreenDamage(Display* display, unsigned long damage, unsigned long region, int eventBase)
    : display_(display), damage_(damage), region_(region), eventBase_(eventBase) {}

ScreenDamage::~ScreenDamage() {
    ErrorTrap trap(display_);
    XDamageDestroy(display_, damage_);
    XFixesDestroyRegion(display_, region_);
    trap.Failed();
}

bool ScreenDamage::Take(std::vector<ClientArea>* areas) {
    ErrorTrap trap(display_);
    XDamageSubtract(display_, damage_, None, region_);
    int count = 0;
    XRectangle* rects = XFixesFetchRegion(display_, region_, &count);
    // Nobody reads this connection's events: the notices go, so they do
    // not pile up in the queue.
    XEvent event;
    while (XCheckTypedEvent(display_, eventBase_ + XDamageNotify, &event)) {
    }
    bool ok = !trap.Failed() && (rects || count == 0);
    areas->clear();
    for (int i = 0; ok && i < count; ++i) areas->push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
    if (rects) XFree(rects);
    return ok;
}

}  // namespace platform::x11
