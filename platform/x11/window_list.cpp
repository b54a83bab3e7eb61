#include "platform/x11/window_list.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace platform::x11 {

// The listing asks for all windows at once and then reads the answers: a
// handful of round trips for any number of windows. Every request's error
// comes back with its reply, so a window that could not be read fails the
// whole listing instead of leaving a hole in it.
namespace {

struct Atoms {
    explicit Atoms(Display* d)
        : wmState(XInternAtom(d, "WM_STATE", False)),
          netWmName(XInternAtom(d, "_NET_WM_NAME", False)),
          utf8(XInternAtom(d, "UTF8_STRING", False)),
          windowType(XInternAtom(d, "_NET_WM_WINDOW_TYPE", False)),
          notification(XInternAtom(d, "_NET_WM_WINDOW_TYPE_NOTIFICATION", False)) {}
    xcb_atom_t wmState, netWmName, utf8, windowType, notification;
};

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// A reply, or null when the request failed (its error is freed here).
template <typename Reply>
Owned<Reply> Take(Reply* reply, xcb_generic_error_t* error) {
    std::free(error);
    if (error) {
        std::free(reply);
        reply = nullptr;
    }
    return Owned<Reply>(reply, &std::free);
}

#define REPLY(kind, c, cookie)                                       \
    [&] {                                                            \
        xcb_generic_error_t* error_ = nullptr;                       \
        kind##_reply_t* reply_ = kind##_reply(c, cookie, &error_);   \
        return Take(reply_, error_);                                 \
    }()

std::vector<xcb_window_t> Children(const xcb_query_tree_reply_t& tree) {
    const xcb_window_t* first = xcb_query_tree_children(&tree);
    return std::vector<xcb_window_t>(first, first + xcb_query_tree_children_length(&tree));
}

// The window a window manager manages inside a frame: the first with
// WM_STATE, breadth first, at most four levels down, asked level by level
// for every frame at once. False when a request failed.
bool FindClients(xcb_connection_t* c, const Atoms& atoms, const std::vector<xcb_window_t>& frames,
                 std::vector<xcb_window_t>* clients) {
    clients->assign(frames.size(), XCB_NONE);
    // Per frame, the windows of the level to look at.
    std::vector<std::vector<xcb_window_t>> level(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) level[i] = {frames[i]};
    for (int depth = 0; depth <= 4; ++depth) {
        struct Asked {
            size_t frame;
            xcb_window_t window;
            xcb_get_property_cookie_t state;
            xcb_query_tree_cookie_t tree;
        };
        std::vector<Asked> asked;
        for (size_t i = 0; i < frames.size(); ++i)
            for (xcb_window_t w : level[i])
                asked.push_back({i, w, xcb_get_property(c, 0, w, atoms.wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
                                 xcb_query_tree(c, w)});
        if (asked.empty()) return true;
        for (auto& l : level) l.clear();
        bool ok = true;
        for (Asked& a : asked) {
            auto state = REPLY(xcb_get_property, c, a.state);
            auto tree = REPLY(xcb_query_tree, c, a.tree);
            if (!state || !tree) {
                ok = false;
                continue;
            }
            if ((*clients)[a.frame] != XCB_NONE) continue;
            if (state->type != XCB_NONE) {
                (*clients)[a.frame] = a.window;
                level[a.frame].clear();
                continue;
            }
            if (depth < 4) {
                std::vector<xcb_window_t> next = Children(*tree);
                level[a.frame].insert(level[a.frame].end(), next.begin(), next.end());
            }
        }
        if (!ok) return false;
        // Found ones look no deeper.
        for (size_t i = 0; i < frames.size(); ++i)
            if ((*clients)[i] != XCB_NONE) level[i].clear();
    }
    return true;
}

std::string Bytes(const xcb_get_property_reply_t& reply) {
    return std::string(static_cast<const char*>(xcb_get_property_value(&reply)),
                       static_cast<size_t>(xcb_get_property_value_length(&reply)));
}

// WM_NAME in whatever encoding it came (STRING, COMPOUND_TEXT), as UTF-8;
// the conversion is Xlib's and local.
std::string LegacyName(Display* display, const xcb_get_property_reply_t& reply) {
    if (reply.format != 8 || reply.type == XCB_NONE) return "";
    std::string bytes = Bytes(reply);
    XTextProperty text{};
    text.value = reinterpret_cast<unsigned char*>(bytes.data());
    text.encoding = reply.type;
    text.format = 8;
    text.nitems = bytes.size();
    char** list = nullptr;
    int n = 0;
    std::string name;
    if (Xutf8TextPropertyToTextList(display, &text, &list, &n) >= Success && list && n > 0) name = list[0];
    if (list) XFreeStringList(list);
    return name;
}

struct ClientRange {
    uint32_t base, mask;
};

StackReadHook stackReadHook = nullptr;

unsigned long ClientOf(const std::vector<ClientRange>& ranges, xcb_window_t window) {
    for (const ClientRange& r : ranges)
        if ((window & ~r.mask) == r.base) return r.base | 1;  // never 0
    // Without the X-Resource extension: the usual 21-bit per-client range.
    return (window & ~static_cast<uint32_t>(0x1fffff)) | 1;
}

}  // namespace

bool ListTopLevelWindows(Display* display, Window root, Window active, std::vector<WindowRecord>* windows) {
    xcb_connection_t* c = XGetXCBConnection(display);
    const Atoms atoms(display);
    // 1: the stack and the clients' id ranges.
    xcb_query_tree_cookie_t treeCookie = xcb_query_tree(c, static_cast<xcb_window_t>(root));
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(c, &xcb_res_id);
    const bool haveRanges = res && res->present;
    xcb_res_query_clients_cookie_t clientsCookie{};
    if (haveRanges) clientsCookie = xcb_res_query_clients(c);
    auto tree = REPLY(xcb_query_tree, c, treeCookie);
    std::vector<ClientRange> ranges;
    if (haveRanges) {
        auto clients = REPLY(xcb_res_query_clients, c, clientsCookie);
        if (!clients) return false;
        const xcb_res_client_t* first = xcb_res_query_clients_clients(clients.get());
        for (int i = 0; i < xcb_res_query_clients_clients_length(clients.get()); ++i)
            ranges.push_back({first[i].resource_base, first[i].resource_mask});
    }
    if (!tree) return false;
    const std::vector<xcb_window_t> children = Children(*tree);
    if (stackReadHook) stackReadHook(display, std::vector<Window>(children.begin(), children.end()));

    // 2: where each top-level window is and whether it shows.
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
    std::vector<xcb_get_geometry_cookie_t> geometryCookies;
    for (xcb_window_t w : children) {
        attributeCookies.push_back(xcb_get_window_attributes(c, w));
        geometryCookies.push_back(xcb_get_geometry(c, w));
    }
    std::vector<xcb_window_t> frames;
    std::vector<WindowRecord> records;
    bool ok = true;
    for (size_t i = 0; i < children.size(); ++i) {
        auto attributes = REPLY(xcb_get_window_attributes, c, attributeCookies[i]);
        auto geometry = REPLY(xcb_get_geometry, c, geometryCookies[i]);
        if (!attributes || !geometry) {
            ok = false;
            continue;
        }
        if (attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        WindowRecord record;
        record.area = ClientArea{geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                                 geometry->height + 2 * geometry->border_width};
        record.popup = attributes->override_redirect != 0;
        records.push_back(record);
        frames.push_back(children[i]);
    }
    if (!ok) return false;

    // 3 and on: the managed window inside each frame.
    std::vector<xcb_window_t> clients;
    if (!FindClients(c, atoms, frames, &clients)) return false;

    // Last: the names of every client window at once.
    struct Names {
        xcb_get_property_cookie_t wmClass, netName, wmName, type;
    };
    std::vector<Names> names;
    for (size_t i = 0; i < frames.size(); ++i) {
        xcb_window_t w = clients[i] != XCB_NONE ? clients[i] : frames[i];
        clients[i] = w;
        names.push_back({xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024),
                         xcb_get_property(c, 0, w, atoms.netWmName, atoms.utf8, 0, 4096),
                         xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                         xcb_get_property(c, 0, w, atoms.windowType, XCB_ATOM_ATOM, 0, 32)});
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        auto wmClass = REPLY(xcb_get_property, c, names[i].wmClass);
        auto netName = REPLY(xcb_get_property, c, names[i].netName);
        auto wmName = REPLY(xcb_get_property, c, names[i].wmName);
        auto type = REPLY(xcb_get_property, c, names[i].type);
        if (!wmClass || !netName || !wmName || !type) {
            ok = false;
            continue;
        }
        WindowRecord& record = records[i];
        if (wmClass->type == XCB_ATOM_STRING && wmClass->format == 8) {
            // "instance\0class\0"
            std::string both = Bytes(*wmClass);
            size_t end = both.find('\0');
            record.instance = both.substr(0, end);
            if (end != std::string::npos) {
                std::string rest = both.substr(end + 1);
                record.windowClass = rest.substr(0, rest.find('\0'));
            }
        }
        if (netName->type == atoms.utf8 && netName->format == 8) record.title = Bytes(*netName);
        if (record.title.empty()) record.title = LegacyName(display, *wmName);
        if (type->type == XCB_ATOM_ATOM && type->format == 32) {
            const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get()));
            for (int t = 0; t < xcb_get_property_value_length(type.get()) / 4; ++t)
                record.notification = record.notification || types[t] == atoms.notification;
        }
        record.foreground = active != None && (clients[i] == active || frames[i] == active);
        record.client = ClientOf(ranges, clients[i]);
    }
    if (!ok) return false;
    windows->insert(windows->end(), records.begin(), records.end());
    return true;
}

void SetStackReadHook(StackReadHook hook) { stackReadHook = hook; }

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
