#include "platform/wayland/frame_tie.h"

namespace platform::wayland {

void FrameTie::TreeRead(int64_t sentMs, int64_t answeredMs) { readings_.push_back({sentMs, answeredMs}); }

bool FrameTie::Tied(const FrameStamp& newest, int64_t nowMs) const {
    if (readings_.empty() || newest.sequence == 0) return false;
    // Nothing read since it arrived: the frame may show a later place.
    if (readings_.back().sentMs < newest.arrivedMs) return false;
    // Made after the first reading was answered and before the last was sent.
    if (readings_.front().answeredMs <= newest.arrivedMs - kLatencyMs) return true;
    // Made before the readings began: tied only once a frame would have
    // come for any damage until some reading taken after this one arrived.
    if (nowMs < newest.arrivedMs + kPeriodMs + kLatencyMs + kLateMs) return false;
    const int64_t stillUntil = nowMs - kLatencyMs - kLateMs;
    for (const Reading& r : readings_)
        if (r.sentMs >= newest.arrivedMs && r.answeredMs <= stillUntil) return true;
    return false;
}

}  // namespace platform::wayland
