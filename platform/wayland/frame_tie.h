#pragma once
// Ties a cast's frame to sway's tree, so that a hidden window is covered
// where the frame shows it. The frame a capture copies was made a moment
// before it arrived, maybe before the capture began, and sway's tree can be
// read only now. While the capture waits, the tree is read again and again;
// the frame is tied once those readings surely include the one that held
// at the frame's making, and every place a hidden window had in any of
// them is covered:
// - read before it was made (answered at least kLatencyMs before it
//   arrived) and after it arrived: its making lies between two readings; or
// - no newer frame came although the screen would have sent one: the cast
//   sends a frame at most each kPeriodMs and then only for damage, so the
//   screen has not changed since that frame was made, and any reading
//   taken after it arrived shows what it shows.
#include <cstdint>
#include <vector>

namespace platform::wayland {

// A frame of the cast: its number and when it arrived (steady ms).
struct FrameStamp {
    uint64_t sequence = 0;  // 0: none yet
    int64_t arrivedMs = 0;
};

class FrameTie {
public:
    // From making to arrival a frame takes at most this long.
    static constexpr int64_t kLatencyMs = 100;
    // The cast sends at most one frame a second.
    static constexpr int64_t kPeriodMs = 1000;
    // How late a frame may come after its due time, on a busy machine.
    static constexpr int64_t kLateMs = 300;
    // Past this, the capture gives up: the windows could not be listed.
    static constexpr int64_t kGiveUpMs = 3000;

    explicit FrameTie(int64_t startMs) : startMs_(startMs) {}

    // One reading of the tree: sent at `sentMs`, its answer at `answeredMs`.
    void TreeRead(int64_t sentMs, int64_t answeredMs);
    // Whether `newest`, the newest frame at `nowMs`, is tied by the
    // readings so far.
    bool Tied(const FrameStamp& newest, int64_t nowMs) const;
    bool GivenUp(int64_t nowMs) const { return nowMs - startMs_ >= kGiveUpMs; }

private:
    struct Reading {
        int64_t sentMs, answeredMs;
    };
    int64_t startMs_;
    std::vector<Reading> readings_;
};

}  // namespace platform::wayland
