#pragma once
// The window timer: a repeating timer whose ticks arrive on the UI thread.
// The backend delivers each tick to the callback it was built with.

namespace platform {

class Timer {
public:
    virtual ~Timer() = default;
    // Starts (or restarts) timer `id` with the given period.
    virtual void Set(unsigned id, unsigned periodMs) = 0;
    // Stops timer `id`; stopping a timer that does not run does nothing.
    virtual void Kill(unsigned id) = 0;
};

}  // namespace platform
