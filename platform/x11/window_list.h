#pragma once
// The mapped windows of an X screen as plain records, bottom of the stack
// first, and the screen saver's state.
#include <X11/Xlib.h>

#include <map>
#include <string>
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
// shows is read anew every time. Whoever else reads events on that
// connection must leave other events than its own in the queue.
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

private:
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
};

// For tests: called once a listing has read the stack, with the listing's
// own connection and the top-level windows, before anything else is asked
// of them, so that a test can make the rest of the listing fail. Null: none.
using StackReadHook = void (*)(Display* display, const std::vector<Window>& topLevel);
void SetStackReadHook(StackReadHook hook);

// MIT-SCREEN-SAVER says the saver is on (blanked or locked by it).
bool SaverOn(Display* display, Window root);

}  // namespace platform::x11
