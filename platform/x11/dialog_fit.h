#pragma once
// Keeps a dialog that another toolkit opens for us (GTK's chooser, in our
// process or in the desktop portal's) inside the screen's work area: at
// high resolutions its saved or natural size can be taller than the screen,
// leaving its buttons out of reach.
#include <atomic>
#include <string>
#include <thread>

namespace platform::x11 {

class DialogFitter {
public:
    // Watches the X display `display` (empty: none, and nothing is done),
    // until destroyed, for a top-level window named `title` that is ours
    // (by _NET_WM_PID) or transient for `owner` (an X window id, 0 for
    // none), and moves and shrinks it into the work area whenever it shows
    // outside it.
    DialogFitter(const std::string& display, const std::string& title, unsigned long owner);
    ~DialogFitter();
    DialogFitter(const DialogFitter&) = delete;
    DialogFitter& operator=(const DialogFitter&) = delete;

private:
    // On a connection and a thread of their own: toolkits run their own
    // loops while their dialogs are up, so nothing of ours would be called
    // back meanwhile. The thread sleeps until the X server tells of a
    // change or the wake-up descriptor says to stop.
    void Watch(std::string display);

    std::string title_;
    unsigned long owner_;
    int wake_ = -1;  // an eventfd: written once to stop
    std::thread watcher_;
};

}  // namespace platform::x11
