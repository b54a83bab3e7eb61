#include "platform/wayland/frame_tie.h"

namespace platform::wayland {

void FrameTie::TreeRead(int64_t sentMs, int64_t answeredMs) { readings_.push_back({sentMs, answeredMs}); }

bool FrameTie::Readings(const FrameStamp& newest, int64_t nowMs, ReadingRange* range) const {
    if (readings_.empty() || newest.sequence == 0) return false;
    // When it was made, at the earliest and at the latest, as a time of the
    // tree readings: what the tree said up to kTreeAheadMs before may be on it.
    const int64_t earliest =
        (newest.madeMs ? newest.madeMs - kDrawingMs : newest.arrivedMs - kLatencyMs) - kTreeAheadMs;
    const int64_t latest = newest.madeMs ? newest.madeMs : newest.arrivedMs;
    const size_t n = readings_.size();
    size_t after = n;  // the first reading sent after it was made
    for (size_t i = 0; i < n && after == n; ++i)
        if (readings_[i].sentMs >= latest) after = i;
    if (after == n) return false;  // the frame may show a later place
    if (readings_.front().answeredMs <= earliest) {
        size_t before = 0;  // the last reading answered before it was made
        while (before + 1 < n && readings_[before + 1].answeredMs <= earliest) ++before;
        if (range) *range = ReadingRange{before, after};
        return true;
    }
    // Made before the readings began: tied only once a frame would have
    // come for any damage until some reading taken after this one arrived.
    if (nowMs < newest.arrivedMs + kPeriodMs + kLatencyMs + kLateMs + kTreeAheadMs) return false;
    const int64_t stillUntil = nowMs - kLatencyMs - kLateMs - kTreeAheadMs;
    for (size_t i = 0; i < n; ++i) {
        if (readings_[i].sentMs >= newest.arrivedMs && readings_[i].answeredMs <= stillUntil) {
            // The screen has not changed since: every reading from then on
            // shows the same (and if one does not, it is covered too).
            if (range) *range = ReadingRange{i, n - 1};
            return true;
        }
    }
    return false;
}

}  // namespace platform::wayland
