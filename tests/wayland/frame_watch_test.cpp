// When a screen cast that gives nothing to copy counts as failed: ten
// seconds after the start without any picture, and later three grab
// intervals (never less than ten seconds) since the last.
#include <gtest/gtest.h>

#include <vector>

#include "platform/wayland/frame_watch.h"

namespace {

using platform::wayland::FrameWatch;

struct WatchCase {
    const char* what;
    int intervalSeconds;
    std::vector<int64_t> pictures;  // ms after the start
    int64_t quietUntil;             // still not silent here (ms after the start)
    int64_t silentFrom;             // silent here
    int allowedSeconds;
};

TEST(FrameWatch, SilentAfterTheFirstWaitOrThreeIntervals) {
    const WatchCase cases[] = {
        {"no picture at all", 5, {}, 9999, 10000, 10},
        {"no picture at all, long interval: still ten seconds", 60, {}, 9999, 10000, 10},
        {"a picture at once, short interval: ten seconds after it", 1, {200}, 10199, 10200, 10},
        {"a picture at once, long interval: three intervals after it", 60, {200}, 180199, 180200, 180},
        {"pictures keep coming", 5, {3000, 12000, 21000}, 35999, 36000, 15},
        {"an older picture told late changes nothing", 5, {12000, 4000}, 26999, 27000, 15},
    };
    for (const WatchCase& c : cases) {
        const int64_t start = 1000000;
        FrameWatch watch;
        watch.Start(start, c.intervalSeconds);
        for (int64_t p : c.pictures) watch.Delivered(start + p);
        EXPECT_FALSE(watch.Silent(start + c.quietUntil)) << c.what;
        EXPECT_TRUE(watch.Silent(start + c.silentFrom)) << c.what;
        EXPECT_EQ(watch.AllowedSeconds(), c.allowedSeconds) << c.what;
    }
}

TEST(FrameWatch, StartForgetsTheLastSession) {
    FrameWatch watch;
    watch.Start(0, 60);
    watch.Delivered(100);
    watch.Start(500000, 60);
    EXPECT_TRUE(watch.Silent(510000)) << "the first wait applies to a new session";
}

}  // namespace
