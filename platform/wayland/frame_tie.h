#pragma once
// Ties a cast's frame to sway's tree, so that a hidden window is covered
// where the frame shows it. The frame a capture copies was made a moment
// before it arrived, maybe before the capture began, and sway's tree can be
// read only now. While the capture waits, the tree is read again and again;
// the frame is tied once those readings surely include the one that held
// at the frame's making, and every place a hidden window had in any of
// them is covered:
// - read before it was made (answered before its making time, or at least
//   kLatencyMs before it arrived when that is not told) and after: its
//   making lies between two readings, and the readings from the last before
//   to the first after it show every place it can show; or
// - no newer frame came although the screen would have sent one: the cast
//   sends a frame at most each kPeriodMs and then only for damage, so the
//   screen has not changed since that frame was made, and any reading
//   taken after it arrived shows what it shows.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::wayland {

// A frame of the cast: its number and when it arrived (steady ms).
struct FrameStamp {
    uint64_t sequence = 0;  // 0: none yet
    int64_t arrivedMs = 0;
    int64_t madeMs = 0;  // when the compositor made it, on the same clock; 0: not told
};

// Which of the readings (by their order) to cover for a tied frame.
struct ReadingRange {
    size_t first = 0, last = 0;  // inclusive
};

class FrameTie {
public:
    // From making to arrival a frame takes at most this long.
    static constexpr int64_t kLatencyMs = 100;
    // A frame whose making time is told was drawn from the windows' places
    // at most this long before it.
    static constexpr int64_t kDrawingMs = 20;
    // sway's tree tells where a window is going before the screen shows it
    // there: a move waits for the client's answer, at most sway's
    // transaction timeout (200 ms), and a little more.
    static constexpr int64_t kTreeAheadMs = 250;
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
    bool Tied(const FrameStamp& newest, int64_t nowMs) const { return Readings(newest, nowMs, nullptr); }
    // The same, and which readings may show what the frame shows.
    bool Readings(const FrameStamp& newest, int64_t nowMs, ReadingRange* range) const;
    bool GivenUp(int64_t nowMs) const { return nowMs - startMs_ >= kGiveUpMs; }

private:
    struct Reading {
        int64_t sentMs, answeredMs;
    };
    int64_t startMs_;
    std::vector<Reading> readings_;
};

}  // namespace platform::wayland
