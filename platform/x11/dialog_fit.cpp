#include "platform/x11/dialog_fit.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace platform::x11 {

namespace {

// XCB, not Xlib: its errors come back as values, so a window that vanishes
// while we look at it needs no process-wide error handler.
class Connection {
public:
    explicit Connection(const std::string& display) : c_(xcb_connect(display.c_str(), &screenNumber_)) {}
    ~Connection() { xcb_disconnect(c_); }
    bool ok() const { return !xcb_connection_has_error(c_); }
    xcb_connection_t* get() const { return c_; }

    xcb_window_t Root() const {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screenNumber_ && it.rem; ++i) xcb_screen_next(&it);
        return it.data->root;
    }

    xcb_atom_t Atom(const char* name) {
        auto found = atoms_.find(name);
        if (found != atoms_.end()) return found->second;
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
        xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        free(r);
        atoms_[name] = atom;
        return atom;
    }

    // A property's bytes; empty when it is missing or the window is gone.
    std::string Property(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, type, 0, 4096), nullptr);
        std::string out;
        if (r) {
            out.assign(static_cast<const char*>(xcb_get_property_value(r)),
                       static_cast<size_t>(xcb_get_property_value_length(r)));
            free(r);
        }
        return out;
    }

    std::vector<uint32_t> Cardinals(xcb_window_t w, const char* property, xcb_atom_t type) {
        std::string bytes = Property(w, Atom(property), type);
        std::vector<uint32_t> out(bytes.size() / 4);
        std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(out.size() * 4),
                  reinterpret_cast<char*>(out.data()));
        return out;
    }

private:
    int screenNumber_ = 0;
    xcb_connection_t* c_;
    std::map<std::string, xcb_atom_t> atoms_;
};

// Top-level client windows: the window manager's list, else the root's children.
std::vector<xcb_window_t> Clients(Connection& c) {
    std::vector<uint32_t> listed = c.Cardinals(c.Root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
    if (!listed.empty()) return std::vector<xcb_window_t>(listed.begin(), listed.end());
    std::vector<xcb_window_t> out;
    xcb_query_tree_reply_t* r = xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), c.Root()), nullptr);
    if (r) {
        xcb_window_t* children = xcb_query_tree_children(r);
        out.assign(children, children + xcb_query_tree_children_length(r));
        free(r);
    }
    return out;
}

std::string Name(Connection& c, xcb_window_t w) {
    std::string name = c.Property(w, c.Atom("_NET_WM_NAME"), c.Atom("UTF8_STRING"));
    return name.empty() ? c.Property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING) : name;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Geometry& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// Asks for `w` to lie inside the work area, its frame included, when it
// does not; nothing when it is not shown. True with where it was when it
// was asked to move.
bool FitInside(Connection& c, xcb_window_t w, Geometry* from) {
    xcb_connection_t* x = c.get();
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, w), nullptr);
    bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x, xcb_get_geometry(x, w), nullptr);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(x, xcb_translate_coordinates(x, w, c.Root(), 0, 0), nullptr);
    if (!viewable || !g || !t) {
        free(g);
        free(t);
        return false;
    }
    const int left = t->dst_x, top = t->dst_y, width = g->width, height = g->height;
    free(g);
    free(t);
    std::vector<uint32_t> frame = c.Cardinals(w, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);  // l, r, t, b
    const int fl = frame.size() >= 4 ? static_cast<int>(frame[0]) : 0;
    const int fr = frame.size() >= 4 ? static_cast<int>(frame[1]) : 0;
    const int ft = frame.size() >= 4 ? static_cast<int>(frame[2]) : 0;
    const int fb = frame.size() >= 4 ? static_cast<int>(frame[3]) : 0;
    std::vector<uint32_t> area = c.Cardinals(c.Root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    int workX = 0, workY = 0, workW = screen->width_in_pixels, workH = screen->height_in_pixels;
    if (area.size() >= 4) {
        workX = static_cast<int>(area[0]), workY = static_cast<int>(area[1]);
        workW = static_cast<int>(area[2]), workH = static_cast<int>(area[3]);
    }
    const int maxW = workW - fl - fr, maxH = workH - ft - fb;
    const int newW = std::min(width, maxW), newH = std::min(height, maxH);
    // Where the client goes so that its frame is inside, nearest to where it is.
    const int newX = std::clamp(left, workX + fl, workX + workW - fr - newW);
    const int newY = std::clamp(top, workY + ft, workY + workH - fb - newH);
    if (newW == width && newH == height && newX == left && newY == top) return false;
    *from = Geometry{left, top, width, height};
    // The window manager takes the position as the frame's, for NorthWest gravity.
    uint32_t values[] = {static_cast<uint32_t>(newX - fl), static_cast<uint32_t>(newY - ft),
                         static_cast<uint32_t>(newW), static_cast<uint32_t>(newH)};
    xcb_configure_window(x, w,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(x);
    return true;
}

void WatchEvents(Connection& c, xcb_window_t w, uint32_t mask) {
    xcb_change_window_attributes(c.get(), w, XCB_CW_EVENT_MASK, &mask);
}

// The window an event is about, and whether it came through the root's
// selection (a top-level window created, mapped, moved or gone, or a
// property of the root such as the client list or the work area).
struct EventWindow {
    xcb_window_t window = XCB_WINDOW_NONE;
    bool viaRoot = false;
};

EventWindow WindowOf(const xcb_generic_event_t* e, xcb_window_t root) {
    switch (e->response_type & ~0x80) {
        case XCB_CREATE_NOTIFY: {
            auto* n = reinterpret_cast<const xcb_create_notify_event_t*>(e);
            return {n->window, n->parent == root};
        }
        case XCB_MAP_NOTIFY: {
            auto* n = reinterpret_cast<const xcb_map_notify_event_t*>(e);
            return {n->window, n->event == root};
        }
        case XCB_REPARENT_NOTIFY: {
            auto* n = reinterpret_cast<const xcb_reparent_notify_event_t*>(e);
            return {n->window, n->event == root};
        }
        case XCB_CONFIGURE_NOTIFY: {
            auto* n = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
            return {n->window, n->event == root};
        }
        case XCB_DESTROY_NOTIFY: {
            auto* n = reinterpret_cast<const xcb_destroy_notify_event_t*>(e);
            return {n->window, n->event == root};
        }
        case XCB_PROPERTY_NOTIFY: {
            auto* n = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            return {n->window, n->window == root};
        }
        default:
            return {};
    }
}

// A window manager that will not take the size asked for answers each
// request with the old one: asked again no sooner than this.
constexpr auto kAskAgainAfter = std::chrono::milliseconds(200);
// A window's change between listing it and selecting its events is never
// told: while a dialog may show, everything is looked at again this often.
constexpr auto kLookAgainAfter = std::chrono::milliseconds(500);

}  // namespace

DialogFitter::DialogFitter(const std::string& display, const std::string& title, unsigned long owner)
    : title_(title), owner_(owner) {
    if (display.empty()) return;
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ >= 0) watcher_ = std::thread(&DialogFitter::Watch, this, display);
}

DialogFitter::~DialogFitter() {
    if (watcher_.joinable()) {
        uint64_t one = 1;
        ssize_t ignored = write(wake_, &one, sizeof one);
        (void)ignored;
        watcher_.join();
    }
    if (wake_ >= 0) close(wake_);
}

void DialogFitter::Watch(std::string display) {
    using Clock = std::chrono::steady_clock;
    Connection c(display);
    if (!c.ok()) return;
    const uint32_t pid = static_cast<uint32_t>(getpid());
    const xcb_window_t root = c.Root();
    xcb_connection_t* x = c.get();
    const xcb_atom_t workArea = c.Atom("_NET_WORKAREA");
    // Selected before the first look, so nothing shown in between is missed.
    WatchEvents(c, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
    struct Watched {
        Geometry askedFrom;
        Clock::time_point askedAt;
        bool asked = false;
    };
    std::map<xcb_window_t, Watched> clients;
    bool askLater = false;
    auto consider = [&](xcb_window_t w) {
        auto found = clients.find(w);
        if (found == clients.end() || Name(c, w) != title_) return;
        std::vector<uint32_t> owner = c.Cardinals(w, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        std::vector<uint32_t> transientFor = c.Cardinals(w, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW);
        bool ours = (!owner.empty() && owner[0] == pid) ||
                    (owner_ && !transientFor.empty() && transientFor[0] == owner_);
        if (!ours) return;
        Watched& seen = found->second;
        Geometry from;
        // For as long as it shows: a toolkit may grow its dialog again once
        // it is mapped (a saved size, the file list filled in).
        if (seen.asked && Clock::now() - seen.askedAt < kAskAgainAfter) {
            askLater = true;
            return;
        }
        if (FitInside(c, w, &from)) {
            seen = Watched{from, Clock::now(), true};
        }
    };
    // New clients are watched for their own changes: mapped, resized, named.
    auto rescan = [&] {
        for (xcb_window_t w : Clients(c)) {
            if (clients.count(w)) continue;
            WatchEvents(c, w, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
            clients[w] = Watched{};
            consider(w);
        }
    };
    rescan();
    const int xfd = xcb_get_file_descriptor(x);
    for (;;) {
        xcb_flush(x);
        pollfd fds[2] = {{xfd, POLLIN, 0}, {wake_, POLLIN, 0}};
        const int timeout = static_cast<int>((askLater ? kAskAgainAfter : kLookAgainAfter).count());
        int ready = poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        if (xcb_connection_has_error(x)) return;
        if (ready == 0) {
            askLater = false;
            rescan();
            for (auto& client : clients) consider(client.first);
            continue;
        }
        bool changedAtRoot = false, workAreaChanged = false;
        std::vector<xcb_window_t> changed;
        while (xcb_generic_event_t* e = xcb_poll_for_event(x)) {
            const uint8_t type = e->response_type & ~0x80;
            EventWindow about = WindowOf(e, root);
            if (type == XCB_DESTROY_NOTIFY) clients.erase(about.window);
            if (type == XCB_PROPERTY_NOTIFY && about.viaRoot)
                workAreaChanged = workAreaChanged ||
                                  reinterpret_cast<xcb_property_notify_event_t*>(e)->atom == workArea;
            if (about.viaRoot) changedAtRoot = true;
            else if (about.window != XCB_WINDOW_NONE) changed.push_back(about.window);
            free(e);
        }
        if (changedAtRoot) rescan();
        if (workAreaChanged)
            for (auto& client : clients) changed.push_back(client.first);
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        for (xcb_window_t w : changed) consider(w);
    }
}

}  // namespace platform::x11
