#include "platform/x11/window_list.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/scrnsaver.h>

#include "platform/x11/error_trap.h"

namespace platform::x11 {

namespace {

struct Atoms {
    explicit Atoms(Display* d)
        : wmState(XInternAtom(d, "WM_STATE", False)),
          netWmName(XInternAtom(d, "_NET_WM_NAME", False)),
          utf8(XInternAtom(d, "UTF8_STRING", False)),
          windowType(XInternAtom(d, "_NET_WM_WINDOW_TYPE", False)),
          notification(XInternAtom(d, "_NET_WM_WINDOW_TYPE_NOTIFICATION", False)) {}
    Atom wmState, netWmName, utf8, windowType, notification;
};

bool HasProperty(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format, &count,
                                    &after, &data);
    if (data) XFree(data);
    return status == Success && type != None;
}

// The window a window manager manages inside a frame: the first with
// WM_STATE, breadth first, as clients are near the frame's top.
Window ClientInside(Display* display, Window frame, const Atoms& atoms) {
    if (HasProperty(display, frame, atoms.wmState)) return frame;
    std::vector<Window> level{frame};
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (Window w : level) {
            Window root = None, parent = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, w, &root, &parent, &children, &count)) continue;
            for (unsigned int i = 0; i < count; ++i) {
                if (HasProperty(display, children[i], atoms.wmState)) {
                    Window found = children[i];
                    XFree(children);
                    return found;
                }
                next.push_back(children[i]);
            }
            if (children) XFree(children);
        }
        level.swap(next);
    }
    return None;
}

std::string Title(Display* display, Window window, const Atoms& atoms) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, atoms.netWmName, 0, 4096, False, atoms.utf8, &type, &format, &count,
                           &after, &data) == Success &&
        type == atoms.utf8 && format == 8 && data)
        title.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    if (!title.empty()) return title;
    XTextProperty text{};
    if (XGetWMName(display, window, &text) && text.value) {
        char** list = nullptr;
        int n = 0;
        if (Xutf8TextPropertyToTextList(display, &text, &list, &n) >= Success && list && n > 0) title = list[0];
        if (list) XFreeStringList(list);
        XFree(text.value);
    }
    return title;
}

bool IsNotification(Display* display, Window window, const Atoms& atoms) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, atoms.windowType, 0, 32, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_ATOM && format == 32 && data) {
        const auto* types = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) found = found || types[i] == atoms.notification;
    }
    if (data) XFree(data);
    return found;
}

// The X clients' id ranges, so that a popup is known by its maker; empty
// where the server has no X-Resource extension.
struct ClientRange {
    XID base, mask;
};

bool ClientRanges(Display* display, std::vector<ClientRange>* ranges_) {
    std::vector<ClientRange>& ranges = *ranges_;
    int event = 0, error = 0;
    if (!XResQueryExtension(display, &event, &error)) return true;
    int count = 0;
    XResClient* clients = nullptr;
    if (!XResQueryClients(display, &count, &clients)) return false;  // a Status: non-zero is success
    for (int i = 0; i < count; ++i) ranges.push_back({clients[i].resource_base, clients[i].resource_mask});
    if (clients) XFree(clients);
    return true;
}

unsigned long ClientOf(const std::vector<ClientRange>& ranges, Window window) {
    for (const ClientRange& r : ranges)
        if ((window & ~r.mask) == r.base) return r.base | 1;  // never 0
    // Without the extension: the usual 21-bit per-client range.
    return (window & ~static_cast<XID>(0x1fffff)) | 1;
}

}  // namespace

bool ListTopLevelWindows(Display* display, Window root, Window active, std::vector<WindowRecord>* windows) {
    ErrorTrap trap(display);
    Atoms atoms(display);
    Window rootReturn = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return false;
    std::vector<ClientRange> ranges;
    if (!ClientRanges(display, &ranges)) {
        if (children) XFree(children);
        return false;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        // Gone since the tree was read: nothing of it is on the screen.
        if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable || a.c_class == InputOnly)
            continue;
        WindowRecord record;
        record.area = ClientArea{a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
        record.popup = a.override_redirect != False;
        Window client = ClientInside(display, children[i], atoms);
        if (client == None) client = children[i];
        XClassHint hint{};
        if (XGetClassHint(display, client, &hint)) {
            if (hint.res_name) record.instance = hint.res_name;
            if (hint.res_class) record.windowClass = hint.res_class;
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        record.title = Title(display, client, atoms);
        record.notification = IsNotification(display, client, atoms);
        record.foreground = active != None && (client == active || children[i] == active);
        record.client = ClientOf(ranges, client);
        windows->push_back(record);
    }
    if (children) XFree(children);
    // Any error leaves a window unread, perhaps one to hide.
    return !trap.Failed();
}

bool SaverOn(Display* display, Window root) {
    int event = 0, error = 0;
    if (!XScreenSaverQueryExtension(display, &event, &error)) return false;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info) return false;
    bool on = XScreenSaverQueryInfo(display, root, info) && info->state == ScreenSaverOn;
    XFree(info);
    return on;
}

}  // namespace platform::x11
