#pragma once
// A MIT-SHM segment the server reads frames into. One is kept from a
// capture to the next while the frame size stays: fresh pages cost both
// processes a page fault each, which makes a first read of a 1920x1080
// frame take ten times as long as a reused one.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <memory>

#include "platform/screen.h"

namespace platform::x11 {

class SharedSegment {
public:
    explicit SharedSegment(Display* display) : display_(display) {}
    ~SharedSegment() { Release(); }
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    // Exactly `bytes` long and attached by the server; false when the
    // server cannot share memory with us or the system refuses the size.
    bool Attach(size_t bytes);
    void Release();

    size_t size() const { return size_; }
    // The area of the root whose pixels the segment holds as the last copy
    // from the root left them (drawing on them since is the caller's to
    // know); width 0: none.
    ClientArea held;
    XShmSegmentInfo* info() { return &info_; }

    // `kept` when it has `bytes` and no frame uses it; else a new segment,
    // which becomes the kept one (the old goes with its last user). Null
    // when none can be had.
    static std::shared_ptr<SharedSegment> Reuse(std::shared_ptr<SharedSegment>& kept, Display* display,
                                                size_t bytes);

private:
    Display* display_;
    XShmSegmentInfo info_{};
    size_t size_ = 0;  // 0: none
};

}  // namespace platform::x11
