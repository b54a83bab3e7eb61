#pragma once
// The window timer over Fl::repeat_timeout. Ticks keep coming inside modal
// loops, including one opened by a tick itself; the receiver decides what
// a tick that arrives mid-step does.
#include <functional>
#include <map>
#include <memory>

#include "platform/timer.h"

namespace platform::fltk {

class FltkTimer : public Timer {
public:
    using TickHandler = std::function<void(unsigned id)>;
    explicit FltkTimer(TickHandler onTick) : onTick_(std::move(onTick)) {}
    ~FltkTimer() override;
    FltkTimer(const FltkTimer&) = delete;
    FltkTimer& operator=(const FltkTimer&) = delete;

    void Set(unsigned id, unsigned periodMs) override;
    void Kill(unsigned id) override;

private:
    struct Entry {
        FltkTimer* owner;
        unsigned id;
        double period;
    };
    static void Fire(void* data);

    TickHandler onTick_;
    std::map<unsigned, std::unique_ptr<Entry>> entries_;
};

}  // namespace platform::fltk
