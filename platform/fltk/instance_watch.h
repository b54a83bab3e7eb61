#pragma once
// Later starts, watched from FLTK's loop. Their sockets are read as their
// bytes come, never waited on, so a slow or hostile client costs the
// interface thread nothing. A request that touches no window (pause,
// resume) is handed on at once, even while a box is open; the others are
// queued, for the panel to take from its own top-level loop, never from a
// message box's or a chooser's nested loop, where starting to grab would
// act behind the box.
#include <deque>
#include <functional>

#include "platform/desktop/single_instance.h"

namespace platform::fltk {

class InstanceWatch {
public:
    // Returns true when it served the request; false queues it.
    using AtOnce = std::function<bool(desktop::Request)>;
    InstanceWatch(desktop::SingleInstance& instance, AtOnce atOnce);
    ~InstanceWatch();
    InstanceWatch(const InstanceWatch&) = delete;
    InstanceWatch& operator=(const InstanceWatch&) = delete;

    // The requests that came since the last call, oldest first.
    std::deque<desktop::Request> TakeRequests();

private:
    static void OnListen(int fd, void* data);
    static void OnClient(int fd, void* data);
    static void OnLateCheck(void* data);
    void WatchLateClients();

    desktop::SingleInstance& instance_;
    AtOnce atOnce_;
    std::deque<desktop::Request> requests_;
    bool checking_ = false;
};

}  // namespace platform::fltk
