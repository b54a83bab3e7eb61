#pragma once
// The mapped windows of an X screen as plain records, bottom of the stack
// first, and the screen saver's state.
#include <X11/Xlib.h>

#include <cstdint>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/screen.h"

namespace platform::x11 {

// Every viewable child of the root: its rectangle (frame and border
// included), the names of the client window inside it, whether it is a
// notification, an override-redirect popup, the foreground (`active`),
// and the X client that made it. False when any of it could not be read:
// a window left out might be one to hide.
bool ListTopLevelWindows(Display* display, Window root, Window active, std::vector<WindowRecord>* windows);

// The same listing, remembering what it read of each window that does not
// change with its place: the managed window inside a frame, its names, its
// X client. Those are followed by the events of the client windows
// (property changes, leaving the frame) on the listing's connection, so a
// cycle asks again only where they changed: where windows are and what
// shows is read anew every time. The root's structure events tell where
// each window was a moment before: a window that moves or unmaps leaves
// its pixels in windows beneath that draw no background of their own until
// they redraw, so those places are listed too (`recentAreas`). Whoever
// else reads events on this connection must leave other events than its
// own in the queue, and keep the root's event mask it finds.
class WindowWatch {
public:
    explicit WindowWatch(Display* display);
    ~WindowWatch();
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    // As ListTopLevelWindows. `keep`: remember and follow, as a cycle under
    // a held server does; otherwise nothing is kept and nothing followed.
    bool List(Window root, Window active, std::vector<WindowRecord>* windows, bool keep);
    // Takes the events that have come in, so that none pile up between
    // cycles; no round trip.
    void TakeEvents();
    // Remembers nothing more and follows no window.
    void Forget();

    // How long a place a window left is covered: what it left there shows
    // until the window beneath redraws, which a live program does at once.
    static constexpr double kRecentSeconds = 2;

private:
    // Where a child of the root is, from the listings and the root's
    // structure events, and the places it left a moment ago.
    struct Place {
        ClientArea area;
        bool viewable = false;
        std::vector<std::pair<ClientArea, double>> recent;  // and when it left, steady seconds
    };
    static void LeftPlace(Place& place, double now);
    void RecentPlaces(const std::vector<unsigned int>& frames, std::vector<WindowRecord>* records,
                      const std::set<unsigned int>& children);

    struct Known {
        unsigned long client = 0;  // the window the names are of
        std::string windowClass, instance, title;
        bool notification = false;
        unsigned long clientId = 0;
        bool namesStale = false;
    };
    Display* display_;
    std::map<unsigned long, Known> known_;        // by top-level window
    std::map<unsigned long, unsigned long> topOf_;  // client window to its top-level one
    std::map<unsigned long, Known> fresh_;        // read this time, not kept
    std::map<unsigned long, unsigned long> clientIds_;  // a window's X client
    std::map<unsigned long, Place> places_;             // by child of the root
    bool rootWatched_ = false;
    uint32_t rootMaskBefore_ = 0;  // the root's events this connection had asked for before
};

// For tests: called once a listing has read the stack, with the listing's
// own connection and the top-level windows, before anything else is asked
// of them, so that a test can make the rest of the listing fail. Null: none.
using StackReadHook = void (*)(Display* display, const std::vector<Window>& topLevel);
void SetStackReadHook(StackReadHook hook);

// MIT-SCREEN-SAVER says the saver is on (blanked or locked by it).
bool SaverOn(Display* display, Window root);

}  // namespace platform::x11
