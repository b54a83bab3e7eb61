#include "platform/x11/window_list.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <chrono>
#include <algorithm>
#include <memory>
#include <set>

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

WindowWatch::WindowWatch(Display* display) : display_(display) {}

WindowWatch::~WindowWatch() { Forget(); }

namespace {

// The watch's events: the structure of the root's children (the root's
// SubstructureNotify), and the names and frames of the clients followed
// (their PropertyChange and StructureNotify). The root's own events are
// left to whoever asked for them.
Bool IsWatchEvent(Display*, XEvent* event, XPointer data) {
    const Window root = *reinterpret_cast<Window*>(data);
    switch (event->type) {
        case PropertyNotify: return event->xproperty.window != root;
        case ConfigureNotify: return event->xconfigure.window != root;
        case MapNotify: return event->xmap.window != root;
        case UnmapNotify: return event->xunmap.window != root;
        case DestroyNotify: return event->xdestroywindow.window != root;
        case ReparentNotify: return event->xreparent.window != root;
        case CreateNotify: return event->xcreatewindow.window != root;
        case GravityNotify: return event->xgravity.window != root;
        case CirculateNotify: return event->xcirculate.window != root;
        default: return False;
    }
}

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void WindowWatch::LeftPlace(Place& place, double now) {
    if (place.viewable && place.area.width > 0 && place.area.height > 0) place.recent.push_back({place.area, now});
}

void WindowWatch::TakeEvents() {
    Window root = DefaultRootWindow(display_);
    XEvent event;
    const double now = SteadySeconds();
    // Only events already here: no wait, no round trip.
    XEventsQueued(display_, QueuedAfterReading);
    while (XCheckIfEvent(display_, &event, IsWatchEvent, reinterpret_cast<XPointer>(&root))) {
        if (event.type == PropertyNotify) {
            auto top = topOf_.find(event.xproperty.window);
            if (top != topOf_.end() && known_.count(top->second)) known_[top->second].namesStale = true;
            continue;
        }
        // A followed client window leaving its frame: the frame is looked into again.
        if ((event.type == DestroyNotify && event.xdestroywindow.event == event.xdestroywindow.window) ||
            (event.type == ReparentNotify && event.xreparent.event == event.xreparent.window)) {
            Window client = event.type == DestroyNotify ? event.xdestroywindow.window : event.xreparent.window;
            auto top = topOf_.find(client);
            if (top != topOf_.end()) {
                known_.erase(top->second);
                topOf_.erase(top);
            }
            continue;
        }
        // The rest: where the root's children go.
        switch (event.type) {
            case CreateNotify:
                if (event.xcreatewindow.parent == root) {
                    const XCreateWindowEvent& e = event.xcreatewindow;
                    places_[e.window].area = ClientArea{e.x, e.y, e.width + 2 * e.border_width, e.height + 2 * e.border_width};
                }
                break;
            case ConfigureNotify:
                if (event.xconfigure.event == root) {
                    const XConfigureEvent& e = event.xconfigure;
                    Place& place = places_[e.window];
                    LeftPlace(place, now);
                    place.area = ClientArea{e.x, e.y, e.width + 2 * e.border_width, e.height + 2 * e.border_width};
                }
                break;
            case GravityNotify:
                if (event.xgravity.event == root) {
                    Place& place = places_[event.xgravity.window];
                    LeftPlace(place, now);
                    place.area.x = event.xgravity.x;
                    place.area.y = event.xgravity.y;
                }
                break;
            case MapNotify:
                if (event.xmap.event == root) places_[event.xmap.window].viewable = true;
                break;
            case UnmapNotify:
                if (event.xunmap.event == root) {
                    Place& place = places_[event.xunmap.window];
                    LeftPlace(place, now);
                    place.viewable = false;
                }
                break;
            case DestroyNotify:
                if (event.xdestroywindow.event == root) {
                    Place& place = places_[event.xdestroywindow.window];
                    LeftPlace(place, now);
                    place.viewable = false;
                }
                break;
            case ReparentNotify:
                // Into another window: gone from the root, as if unmapped.
                if (event.xreparent.event == root && event.xreparent.parent != root) {
                    Place& place = places_[event.xreparent.window];
                    LeftPlace(place, now);
                    place.viewable = false;
                }
                break;
            default:
                break;
        }
    }
}

void WindowWatch::Forget() {
    xcb_connection_t* c = XGetXCBConnection(display_);
    const uint32_t none = 0;
    // Errors of windows gone meanwhile are of no interest.
    for (const auto& entry : topOf_)
        xcb_discard_reply(c, xcb_change_window_attributes_checked(c, entry.first, XCB_CW_EVENT_MASK, &none).sequence);
    if (!topOf_.empty()) xcb_flush(c);
    if (rootWatched_) {
        const uint32_t mask = rootMaskBefore_;
        xcb_discard_reply(c, xcb_change_window_attributes_checked(c, DefaultRootWindow(display_), XCB_CW_EVENT_MASK,
                                                                  &mask).sequence);
        xcb_flush(c);
    }
    rootWatched_ = false;
    known_.clear();
    topOf_.clear();
    clientIds_.clear();
    TakeEvents();
    places_.clear();
}

bool WindowWatch::List(Window root, Window active, std::vector<WindowRecord>* windows, bool keep) {
    Display* display = display_;
    xcb_connection_t* c = XGetXCBConnection(display);
    const Atoms atoms(display);
    // What changed since the last listing; the tree's reply below comes
    // after every event that came before it.
    xcb_query_tree_cookie_t treeCookie = xcb_query_tree(c, static_cast<xcb_window_t>(root));
    xcb_get_geometry_cookie_t rootCookie = xcb_get_geometry(c, static_cast<xcb_window_t>(root));
    xcb_get_window_attributes_cookie_t rootAttributesCookie = xcb_get_window_attributes(c, static_cast<xcb_window_t>(root));
    auto tree = REPLY(xcb_query_tree, c, treeCookie);
    auto rootSize = REPLY(xcb_get_geometry, c, rootCookie);
    auto rootAttributes = REPLY(xcb_get_window_attributes, c, rootAttributesCookie);
    if (!tree || !rootSize || !rootAttributes) return false;
    xcb_void_cookie_t rootSelection{};
    bool selectRoot = false;
    if (keep) {
        if (!(rootAttributes->your_event_mask & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY)) {
            // Someone on this connection chose the root's events anew: what
            // moved meanwhile is unknown, and this cycle cannot be trusted.
            if (rootWatched_) {
                Forget();
                return false;
            }
            rootMaskBefore_ = rootAttributes->your_event_mask;
            const uint32_t mask = rootMaskBefore_ | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
            rootSelection = xcb_change_window_attributes_checked(c, static_cast<xcb_window_t>(root), XCB_CW_EVENT_MASK, &mask);
            selectRoot = rootWatched_ = true;
        }
        TakeEvents();
    } else {
        Forget();
    }
    const std::vector<xcb_window_t> children = Children(*tree);
    if (stackReadHook) stackReadHook(display, std::vector<Window>(children.begin(), children.end()));

    // Where each top-level window is and whether it shows, every time.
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
        const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        const ClientArea area{geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                              geometry->height + 2 * geometry->border_width};
        if (keep) {
            Place& place = places_[children[i]];
            place.area = area;
            place.viewable = viewable;
        }
        if (!viewable || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
        WindowRecord record;
        record.area = area;
        // Wholly off the screen (as toolkits park their helper windows) it shows nothing.
        const ClientArea& a = record.area;
        if (a.x >= rootSize->width || a.y >= rootSize->height || a.x + a.width <= 0 || a.y + a.height <= 0) continue;
        record.popup = attributes->override_redirect != 0;
        records.push_back(record);
        frames.push_back(children[i]);
    }
    if (!ok) return false;
    if (selectRoot) {
        xcb_generic_error_t* error = xcb_request_check(c, rootSelection);
        std::free(error);
        if (error) {
            Forget();
            return false;
        }
    }

    // The rest only for windows not known yet or whose names changed: the
    // managed window inside each frame, and its names. One without a
    // managed window (a popup, a frame before its window manager has
    // marked the window inside) is asked again each time.
    std::vector<size_t> unknown, stale;
    std::vector<xcb_window_t> unknownFrames;
    for (size_t i = 0; i < frames.size(); ++i) {
        auto entry = known_.find(frames[i]);
        if (entry != known_.end() && !entry->second.namesStale) continue;
        if (entry != known_.end()) {
            stale.push_back(i);  // its client is known
        } else {
            unknown.push_back(i);
            unknownFrames.push_back(frames[i]);
        }
    }
    std::vector<xcb_window_t> found;
    if (!FindClients(c, atoms, unknownFrames, &found)) return false;
    struct Asked {
        size_t index;
        xcb_window_t client;
        bool managed;  // found by its WM_STATE: it stays the window of its frame
        xcb_get_property_cookie_t wmClass, netName, wmName, type;
    };
    std::vector<Asked> asked;
    auto ask = [&](size_t index, xcb_window_t client, bool managed) {
        asked.push_back({index, client, managed,
                         xcb_get_property(c, 0, client, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024),
                         xcb_get_property(c, 0, client, atoms.netWmName, atoms.utf8, 0, 4096),
                         xcb_get_property(c, 0, client, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                         xcb_get_property(c, 0, client, atoms.windowType, XCB_ATOM_ATOM, 0, 32)});
    };
    for (size_t k = 0; k < unknown.size(); ++k)
        ask(unknown[k], found[k] != XCB_NONE ? found[k] : frames[unknown[k]], found[k] != XCB_NONE);
    for (size_t i : stale) ask(i, known_[frames[i]].client, true);
    // New clients: their X client from the id ranges, and their changes
    // followed from now on (under a held server, nothing comes between).
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(c, &xcb_res_id);
    const bool haveRanges = res && res->present;
    // A window's X client is that of its id for the window's whole life.
    bool anyNew = false;
    for (const Asked& a : asked) anyNew = anyNew || !clientIds_.count(a.client);
    xcb_res_query_clients_cookie_t clientsCookie{};
    if (anyNew && haveRanges) clientsCookie = xcb_res_query_clients(c);
    std::vector<xcb_void_cookie_t> selections;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (const Asked& a : asked)
        if (keep && a.managed && !known_.count(frames[a.index]))
            selections.push_back(xcb_change_window_attributes_checked(c, a.client, XCB_CW_EVENT_MASK, &mask));
    std::vector<ClientRange> ranges;
    if (anyNew && haveRanges) {
        // On failure the replies below are still read, so none is left behind.
        auto clients = REPLY(xcb_res_query_clients, c, clientsCookie);
        ok = ok && clients;
        const xcb_res_client_t* first = clients ? xcb_res_query_clients_clients(clients.get()) : nullptr;
        for (int i = 0; clients && i < xcb_res_query_clients_clients_length(clients.get()); ++i)
            ranges.push_back({first[i].resource_base, first[i].resource_mask});
    }
    for (xcb_void_cookie_t selection : selections) {
        xcb_generic_error_t* error = xcb_request_check(c, selection);
        ok = ok && !error;
        std::free(error);
    }
    for (const Asked& a : asked) {
        auto wmClass = REPLY(xcb_get_property, c, a.wmClass);
        auto netName = REPLY(xcb_get_property, c, a.netName);
        auto wmName = REPLY(xcb_get_property, c, a.wmName);
        auto type = REPLY(xcb_get_property, c, a.type);
        if (!wmClass || !netName || !wmName || !type) {
            ok = false;
            continue;
        }
        Known names;
        names.client = a.client;
        if (wmClass->type == XCB_ATOM_STRING && wmClass->format == 8) {
            // "instance\0class\0"
            std::string both = Bytes(*wmClass);
            size_t end = both.find('\0');
            names.instance = both.substr(0, end);
            if (end != std::string::npos) {
                std::string rest = both.substr(end + 1);
                names.windowClass = rest.substr(0, rest.find('\0'));
            }
        }
        if (netName->type == atoms.utf8 && netName->format == 8) names.title = Bytes(*netName);
        if (names.title.empty()) names.title = LegacyName(display, *wmName);
        if (type->type == XCB_ATOM_ATOM && type->format == 32) {
            const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get()));
            for (int t = 0; t < xcb_get_property_value_length(type.get()) / 4; ++t)
                names.notification = names.notification || types[t] == atoms.notification;
        }
        auto id = clientIds_.find(a.client);
        names.clientId = id != clientIds_.end() ? id->second : ClientOf(ranges, a.client);
        if (keep) clientIds_[a.client] = names.clientId;
        if (a.managed) {
            known_[frames[a.index]] = names;
            topOf_[a.client] = frames[a.index];
        } else {
            // Not managed yet (no WM_STATE): looked into again next time.
            fresh_[frames[a.index]] = names;
        }
    }
    if (!ok) {
        if (keep) Forget();
        return false;
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        auto entry = known_.find(frames[i]);
        const Known& names = entry != known_.end() ? entry->second : fresh_[frames[i]];
        WindowRecord& record = records[i];
        record.windowClass = names.windowClass;
        record.instance = names.instance;
        record.title = names.title;
        record.notification = names.notification;
        record.foreground = active != None && (names.client == active || frames[i] == active);
        record.client = names.clientId;
    }
    // Only the windows on the screen now keep their X client.
    if (keep) {
        std::map<unsigned long, unsigned long> shown;
        for (size_t i = 0; i < frames.size(); ++i) {
            auto entry = known_.find(frames[i]);
            const unsigned long window = entry != known_.end() ? entry->second.client : fresh_[frames[i]].client;
            auto id = clientIds_.find(window);
            if (id != clientIds_.end()) shown.insert(*id);
        }
        clientIds_.swap(shown);
    }
    fresh_.clear();
    if (keep) RecentPlaces(frames, &records, std::set<xcb_window_t>(children.begin(), children.end()));
    // Frames gone from the screen are forgotten, and their clients with them.
    if (keep) {
        std::set<xcb_window_t> shown(frames.begin(), frames.end());
        for (auto entry = known_.begin(); entry != known_.end();) {
            if (shown.count(entry->first)) {
                ++entry;
                continue;
            }
            const uint32_t none = 0;
            xcb_discard_reply(
                c, xcb_change_window_attributes_checked(c, entry->second.client, XCB_CW_EVENT_MASK, &none).sequence);
            topOf_.erase(entry->second.client);
            entry = known_.erase(entry);
        }
    } else {
        Forget();
    }
    windows->insert(windows->end(), records.begin(), records.end());
    return true;
}

void WindowWatch::RecentPlaces(const std::vector<unsigned int>& frames, std::vector<WindowRecord>* records,
                               const std::set<unsigned int>& children) {
    const double now = SteadySeconds();
    for (auto place = places_.begin(); place != places_.end();) {
        std::vector<std::pair<ClientArea, double>>& recent = place->second.recent;
        recent.erase(std::remove_if(recent.begin(), recent.end(),
                                    [now](const std::pair<ClientArea, double>& r) { return r.second < now - kRecentSeconds; }),
                     recent.end());
        if (recent.empty() && !children.count(static_cast<unsigned int>(place->first))) {
            place = places_.erase(place);
            continue;
        }
        ++place;
    }
    std::set<unsigned long> shown;
    for (size_t i = 0; i < frames.size(); ++i) {
        shown.insert(frames[i]);
        auto place = places_.find(frames[i]);
        if (place == places_.end()) continue;
        for (const auto& r : place->second.recent) (*records)[i].recentAreas.push_back(r.first);
    }
    // Gone from the screen a moment ago, names unknown: perhaps one to hide.
    for (const auto& place : places_) {
        if (shown.count(place.first) || place.second.recent.empty()) continue;
        WindowRecord gone;
        gone.namesUnknown = true;
        for (const auto& r : place.second.recent) gone.recentAreas.push_back(r.first);
        records->push_back(gone);
    }
}

bool ListTopLevelWindows(Display* display, Window root, Window active, std::vector<WindowRecord>* windows) {
    return WindowWatch(display).List(root, active, windows, false);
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
