#pragma once
// The MIT-SHM segment pixel reads go through. It is kept from one read to
// the next: fresh pages cost both processes a page fault each, which makes
// a first read of a 1920x1080 frame take ten times as long as a reused one.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>

namespace platform::x11 {

class SharedSegment {
public:
    explicit SharedSegment(Display* display) : display_(display) {}
    ~SharedSegment() { Release(); }
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    // At least `bytes` long and attached by the server; false when the
    // server cannot share memory with us.
    bool Ensure(size_t bytes);
    void Release();

    XShmSegmentInfo* info() { return &info_; }

private:
    Display* display_;
    XShmSegmentInfo info_{};
    size_t size_ = 0;  // 0: none
};

}  // namespace platform::x11
