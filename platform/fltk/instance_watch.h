#pragma once
// Later starts, watched from FLTK's loop. Their sockets are read as their
// bytes come, never waited on, so a slow or hostile client costs the
// interface thread nothing. Requests are only queued here: the panel takes
// them from its own top-level loop, never from a message box's or a
// chooser's nested loop, where starting to grab would act behind the box.
#include <deque>

#include "platform/desktop/single_instance.h"

namespace platform::fltk {

class InstanceWatch {
public:
    explicit InstanceWatch(desktop::SingleInstance& instance);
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
    std::deque<desktop::Request> requests_;
    bool checking_ = false;
};

}  // namespace platform::fltk
