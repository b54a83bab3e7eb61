#pragma once
// Keeps a dialog that another toolkit opens for us (GTK's chooser, in our
// process or in the desktop portal's) inside the screen's work area: at
// high resolutions its saved or natural size can be taller than the screen,
// leaving its buttons out of reach.
#include <atomic>
#include <string>
#include <thread>

namespace platform::fltk {

class DialogFitter {
public:
    // Watches, until destroyed, for a top-level window named `title` that
    // is ours (by _NET_WM_PID) or transient for `owner` (an X window id, 0
    // for none), and moves and shrinks it into the work area once it shows.
    DialogFitter(const std::string& title, unsigned long owner);
    ~DialogFitter();
    DialogFitter(const DialogFitter&) = delete;
    DialogFitter& operator=(const DialogFitter&) = delete;

private:
    // On a connection of its own: toolkits run their own loops while their
    // dialogs are up, so nothing of ours would be called back meanwhile.
    void Watch(std::string display);

    std::string title_;
    unsigned long owner_;
    std::atomic<bool> stop_{false};
    std::thread watcher_;
};

}  // namespace platform::fltk
