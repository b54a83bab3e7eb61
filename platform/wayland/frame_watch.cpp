#include "platform/wayland/frame_watch.h"

#include <algorithm>

namespace platform::wayland {

void FrameWatch::Start(int64_t nowMs, int intervalSeconds) {
    since_ = nowMs;
    delivered_ = false;
    intervalSeconds_ = std::max(0, intervalSeconds);
}

void FrameWatch::Delivered(int64_t whenMs) {
    if (delivered_ && whenMs <= since_) return;
    since_ = std::max(since_, whenMs);
    delivered_ = true;
}

int64_t FrameWatch::AllowedMs() const {
    if (!delivered_) return kFirstPictureMs;
    return std::max<int64_t>(kFirstPictureMs, int64_t(kIntervals) * intervalSeconds_ * 1000);
}

bool FrameWatch::Silent(int64_t nowMs) const { return nowMs - since_ >= AllowedMs(); }

int FrameWatch::AllowedSeconds() const { return static_cast<int>(AllowedMs() / 1000); }

}  // namespace platform::wayland
