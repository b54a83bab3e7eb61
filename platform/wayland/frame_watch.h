#pragma once
// When a screen cast that gives nothing to copy counts as failed. A cast
// may take a while to send its first frame, and a still screen sends none
// after it; what matters is whether a capture finds a picture (a held frame
// or a still one) at all.
#include <cstdint>

namespace platform::wayland {

class FrameWatch {
public:
    // The longest a new cast may go without a picture.
    static constexpr int64_t kFirstPictureMs = 10000;
    // Later, a picture may be missing for this many grab intervals (never
    // less than the first wait): the stream renegotiating drops its frame.
    static constexpr int kIntervals = 3;

    // Times are milliseconds of a steady clock.
    void Start(int64_t nowMs, int intervalSeconds);
    // A picture was there to copy at `whenMs`.
    void Delivered(int64_t whenMs);
    // Nothing to copy for too long.
    bool Silent(int64_t nowMs) const;
    // How long the wait that ran out was, in whole seconds, for the message.
    int AllowedSeconds() const;

private:
    int64_t AllowedMs() const;

    int64_t since_ = 0;  // the start, or the newest picture
    bool delivered_ = false;
    int intervalSeconds_ = 0;
};

}  // namespace platform::wayland
